// fAddIndex, the add-index dialog: the user picks the table's fields into
// the index, each ascending or descending, names the index and sets the
// unique and primary flags; "Done" appends the index itself. After the
// engine's refusals 3283 (a primary index exists) and 3277 (too many fields)
// the dialog stays open with the user's entries; otherwise it closes.
#pragma once

#include <QStringList>

#include "engine/schema.h"
#include "platform/form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace orvane::design {

// The index field text of the index list's entries ("+Name", "-Date"):
// "+[Name];-[Date];" with one ";" after every entry, as checked against the
// 255-character limit before the last ";" is dropped.
QString IndexFieldText(const QStringList& entries);
// The longest field text (with its last ";") the dialog hands on.
constexpr int kMaxIndexFieldText = 255;

class AddIndexForm : public platform::Form {
    Q_OBJECT
public:
    explicit AddIndexForm(QWidget* parent = nullptr);

    QLineEdit* cIndexName() const { return cIndexName_; }
    QListWidget* cFieldList() const { return cFieldList_; }  // the table's fields, sorted
    QPushButton* cAdd(int element) const { return element == 1 ? cAddDesc_ : cAddAsc_; }
    QPushButton* cRemove() const { return cRemove_; }
    QLabel* cTableName() const { return cTableName_; }
    QListWidget* cFields() const { return cFields_; }  // the index's fields, in order
    QCheckBox* cUnique() const { return cUnique_; }
    QCheckBox* cPrimary() const { return cPrimary_; }
    QPushButton* cDone() const { return cDone_; }
    QPushButton* cCancel() const { return cCancel_; }
    // The button Enter chooses (nullptr when none).
    QPushButton* defaultButton() const { return defaultButton_; }

    // The table does not exist yet: no fields are offered, whatever table
    // cTableName may name.
    void setNoTable() { noTable_ = true; }

public slots:
    void fieldListClicked();
    void fieldsClicked();
    void addClicked(int element);
    void removeClicked();
    void indexNameChanged();
    void doneClicked();
    void cancelClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void activate();
    void insertSorted(const QString& name);
    void makeDefault(QPushButton* button);
    void updateDone();
    void selectOnly(QListWidget* list, int row);

    QLineEdit* cIndexName_ = nullptr;
    QListWidget* cFieldList_ = nullptr;
    QPushButton* cAddAsc_ = nullptr;
    QPushButton* cAddDesc_ = nullptr;
    QPushButton* cRemove_ = nullptr;
    QLabel* cTableName_ = nullptr;
    QListWidget* cFields_ = nullptr;
    QCheckBox* cUnique_ = nullptr;
    QCheckBox* cPrimary_ = nullptr;
    QPushButton* cDone_ = nullptr;
    QPushButton* cCancel_ = nullptr;
    QPushButton* defaultButton_ = nullptr;
    bool activated_ = false;
    bool noTable_ = false;
    bool selecting_ = false;  // the program, not the user, changes a selection
};

} // namespace orvane::design
