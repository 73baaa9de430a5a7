// FieldForm, the add-field dialog: a modal dialog in which the user gives a
// new field's name, type, size (Text fields only) and the counter option
// (Long Integer only). It checks the entries and hands them back through
// hidden labels; it never touches the database. One is loaded at a time and
// kept, hidden, after an add that failed, so that the next "Add Field"
// shows the same entries.
#pragma once

#include "platform/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane::design {

class FieldForm : public platform::Form {
    Q_OBJECT
public:
    // The loaded dialog, or a newly loaded one (hidden) when there is none;
    // its load step fills the type list once.
    static FieldForm* load();
    static FieldForm* loaded();

    QLineEdit* text1() const { return text1_; }        // field name
    QComboBox* combo1() const { return combo1_; }      // type; each entry carries its code
    QLabel* label3() const { return label3_; }         // "Field &Size:"
    QLineEdit* text2() const { return text2_; }        // size
    QCheckBox* cCounter() const { return cCounter_; }
    QPushButton* command1() const { return command1_; }  // OK
    QPushButton* command2() const { return command2_; }  // Cancel
    QLabel* exitCondition() const { return exitCondition_; }
    QLabel* fName() const { return fName_; }
    QLabel* fType() const { return fType_; }
    QLabel* fSize() const { return fSize_; }

    // The results as the caller reads them.
    struct Entry {
        QString name;
        int type = 0;
        QString size;  // the size text for a Text field, otherwise "0"
        int counter = 0;  // the check box: 0 or 1
    };
    bool accepted() const;  // ExitCondition is "OK"
    Entry entry() const;

public slots:
    void typeChosen(int position);  // Combo1
    void accept();                  // Command1
    void cancel();                  // Command2, Esc

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void unloadForm() override;

private:
    explicit FieldForm(QWidget* parent);
    int selectedCode() const;

    QLineEdit* text1_ = nullptr;
    QComboBox* combo1_ = nullptr;
    QLabel* label3_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QCheckBox* cCounter_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QLabel* exitCondition_ = nullptr;
    QLabel* fName_ = nullptr;
    QLabel* fType_ = nullptr;
    QLabel* fSize_ = nullptr;
};

} // namespace orvane::design
