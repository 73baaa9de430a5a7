// DataForm, the record window: one table's records, one at a time, as a
// column of rows built at load from the table's fields (a check box for a
// Boolean field, a picture box for a Binary field, a text box for every
// other one), with Add, Update, Delete, Find and Refresh above and the
// record navigator Data1 in the status strip below. Beyond ten fields a
// scroll bar moves the rows. Each window opens a row set of its own.
#pragma once

#include <QString>
#include <vector>

#include "platform/form.h"
#include "records/record_navigator.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane::records {

// The example of the condition language that a Find refused for its
// language shows after the engine's text.
extern const QString kFindExample;

class FieldScrollBar;
class PictureBox;

inline const QString kEditingRecord = QStringLiteral("Editing Record");
inline const QString kEnteringNewRecord = QStringLiteral("Entering New Record");
inline const QString kNoCurrentRecord = QStringLiteral("No Current Record");
inline const QString kFieldsEnabled = QStringLiteral("Enabled");
inline const QString kFieldsDisabled = QStringLiteral("Disabled");

class DataForm : public platform::Form, private NavigatorSteps {
    Q_OBJECT
public:
    explicit DataForm(QWidget* parent = nullptr);
    ~DataForm() override;

    // The load sequence: opens the row set on the table named in the main
    // window's TableName (or `table` when there is no main window), builds
    // the rows and shows the window in the MDI area. Returns false when the
    // window failed to load and closed itself.
    bool load(const QString& table);

    // The designed controls.
    QWidget* topPic() const { return topPic_; }
    QPushButton* addBtn() const { return addBtn_; }
    QPushButton* updateBtn() const { return updateBtn_; }
    QPushButton* deleteBtn() const { return deleteBtn_; }
    QPushButton* findBtn() const { return findBtn_; }
    QPushButton* refreshBtn() const { return refreshBtn_; }
    QWidget* fieldHeader() const { return fieldHeader_; }
    QLabel* fieldValueLabel() const { return fieldValueLabel_; }
    QWidget* cFields() const { return cFields_; }
    FieldScrollBar* cScrollBar() const { return cScrollBar_; }
    QWidget* statBox() const { return statBox_; }
    RecordNavigator* data1() const { return data1_; }
    // When the table's records cannot be changed: Add, Update and Delete
    // stay disabled, the value controls are read-only, and the reason
    // shows beside the buttons (readOnlyNote()).
    bool readOnly() const { return readOnly_; }
    QLabel* readOnlyNote() const { return readOnlyNote_; }

    // The rows: FieldControls(i) and the name label of row i.
    int fieldCount() const { return fieldCount_; }
    int fieldAreaTop() const { return fieldAreaTop_; }
    QWidget* fieldControl(int i) const;
    QLabel* fieldName(int i) const;
    // Element 0 of each value-control array (the design-time templates).
    QLineEdit* fieldDataTemplate() const { return cFieldData0_; }
    QCheckBox* fieldCheckTemplate() const { return cFieldCheck0_; }
    PictureBox* fieldPictureTemplate() const { return cFieldPicture0_; }

    QString statusText() const { return data1_->caption(); }
    QString fieldAccessState() const;

    // The window's outer size in twips (its MDI frame included), kept
    // exactly as last set while the pixels still match.
    int windowHeight() const;
    int windowWidth() const;
    void setWindowHeight(int twips);
    void setWindowWidth(int twips);
    // Everything but the rows: the three strips and the window frame.
    int chromeHeight() const;

public slots:
    void addRecord();      // AddBtn
    void updateRecord();   // UpdateBtn
    void deleteRecord();   // DeleteBtn
    void findRecord();     // FindBtn
    void refreshRecords(); // RefreshBtn
    void togglePictureSize(int k);  // a picture box clicked
    void loadPicture(int k);        // a picture box double-clicked

public:
    // The record-state steps.
    void showRecordState();
    void enableFields();
    void disableFields();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void unloadForm() override;

private:
    // Navigator steps.
    void validate(int& action, bool& changed) override;
    void reposition() override { showRecordState(); }
    bool dataError(int number, const QString& text) override;

    void buildControls();
    bool buildFieldRows(engine::RowSet& rows);
    void applyChangeRights();
    QWidget* createValueControl(int i, int typeCode);
    void bindFieldControls(engine::RowSet& rows);
    void resizeLayout();
    void scrollFields(int value);
    int frameHeight() const;
    bool frameMinimized() const;
    bool frameMaximized() const;

    void setStatusText(const QString& text) { data1_->setCaption(text); }
    void setFieldAccessState(const QString& state);
    void showFailure(const QString& text);
    bool askYes(const QString& question);
    void focusFirstField();

    QWidget* topPic_ = nullptr;
    QPushButton* addBtn_ = nullptr;
    QPushButton* updateBtn_ = nullptr;
    QPushButton* deleteBtn_ = nullptr;
    QPushButton* findBtn_ = nullptr;
    QPushButton* refreshBtn_ = nullptr;
    QLabel* readOnlyNote_ = nullptr;
    bool readOnly_ = false;
    QWidget* fieldHeader_ = nullptr;
    QLabel* fieldHdrLabel_ = nullptr;
    QLabel* fieldValueLabel_ = nullptr;
    QWidget* cFields_ = nullptr;
    QLabel* cFieldName0_ = nullptr;
    QLineEdit* cFieldData0_ = nullptr;
    QCheckBox* cFieldCheck0_ = nullptr;
    PictureBox* cFieldPicture0_ = nullptr;
    FieldScrollBar* cScrollBar_ = nullptr;
    QWidget* statBox_ = nullptr;
    RecordNavigator* data1_ = nullptr;

    std::vector<QLabel*> cFieldName_;       // by row
    std::vector<QWidget*> fieldControls_;   // FieldControls, 0 .. FieldCount
    int fieldCount_ = 0;
    int fieldAreaTop_ = 0;
    bool inResize_ = false;
    int heightTwips_ = 0;
    int widthTwips_ = 0;
    int frameTwips_ = 0;  // the MDI frame's height beyond the client area
};

} // namespace orvane::records
