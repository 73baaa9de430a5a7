// The datasheet window: a grid of a table's records, many at once, read a
// screen at a time through the same row sets as the record window. It
// filters with the engine's condition language, edits in the cells, adds
// records in its last row, deletes the selected records, copies a selection
// as tab-separated text, and says "Record n of N" (the number counted in the
// background). A read-only table says why and takes no edits.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace orvane::records {

class DatasheetModel;

class DatasheetWindow : public platform::Form {
    Q_OBJECT
public:
    explicit DatasheetWindow(QWidget* parent = nullptr);
    ~DatasheetWindow() override;

    // Opens the table of the open database and shows the window in the MDI
    // area. False when the table could not be opened: the user was told and
    // the window closed itself.
    bool load(const QString& table);

    QTableView* view() const { return view_; }
    DatasheetModel* model() const { return model_.get(); }
    QLineEdit* filterBox() const { return filterBox_; }
    QPushButton* filterButton() const { return filterButton_; }
    QPushButton* showAllButton() const { return showAllButton_; }
    QToolButton* examplesButton() const { return examplesButton_; }
    QPushButton* newButton() const { return newButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QPushButton* copyButton() const { return copyButton_; }
    QLabel* status() const { return status_; }
    QLabel* readOnlyLabel() const { return readOnly_; }
    // Conditions of the engine's language over this table's fields, offered
    // by the Examples button.
    QStringList examples() const { return examples_; }

public slots:
    void applyFilter();    // the filter box's condition
    void showAll();        // no filter
    void goToNewRecord();  // the new record's row, first editable cell
    void deleteSelected(); // the records of the selected rows, after a question
    void copySelection();  // the selected cells to the clipboard, tab-separated
    // A click on a column's heading: sorted by it, again the other way, a
    // third time the table's own order.
    void sortByColumn(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStatus();
    void buildExamples();
    std::vector<int> selectedRows() const;
    std::vector<int> selectedColumns() const;

    std::unique_ptr<DatasheetModel> model_;
    QString table_;
    QStringList examples_;
    QLineEdit* filterBox_ = nullptr;
    QPushButton* filterButton_ = nullptr;
    QPushButton* showAllButton_ = nullptr;
    QToolButton* examplesButton_ = nullptr;
    QTableView* view_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* readOnly_ = nullptr;
    QPushButton* newButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
};

// The most records one Copy or Delete takes: beyond it the user is asked to
// select fewer, rather than the program working through millions of records.
inline constexpr int kMostRecordsAtOnce = 100000;

} // namespace orvane::records

// A new datasheet window on a table of the open database (the database
// window's "Open as Datasheet", and orvane FILE --table NAME).
void OpenDatasheetWindow(const QString& table);
