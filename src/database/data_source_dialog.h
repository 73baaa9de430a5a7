// The data-source dialog: the engine's question when an ODBC connect string
// is "odbc;" or lacks what the data source needs. It lists the data sources
// (user and system) and the installed drivers, with the user name, the
// password and further attributes; OK answers a connect string, Cancel none
// (the open then fails with 3059 and nothing is shown).
#pragma once

#include <QDialog>
#include <optional>

#include "engine/data_source_prompt.h"

class QLineEdit;
class QListWidget;

namespace orvane::database {

class DataSourceDialog : public QDialog {
public:
    explicit DataSourceDialog(const engine::DataSourceQuestion& question, QWidget* parent = nullptr);
    // The connect string of the choice: "DSN=x" or "DRIVER={y}", then
    // UID, PWD and the further attributes.
    QString connectString() const;

private:
    QListWidget* sources_;
    QListWidget* drivers_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* attributes_;
};

// The prompt the program gives the engine: asks through the UI service
// (platform/ui_service.h), so tests script it.
class DataSourceDialogPrompt : public engine::DataSourcePrompt {
public:
    std::optional<std::string> ask(const engine::DataSourceQuestion& question) override;
};

// Makes the engine of programState() ask through the dialog.
void installDataSourcePrompt();

} // namespace orvane::database
