// dbForm, the database window: the open database's user tables in a list,
// with New, Open, Design and Delete above it. At most one exists; closing it
// closes the database and every other window of the program.
#pragma once

#include "database/change_rights.h"
#include "platform/form.h"

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

namespace orvane::catalogue {

class DbForm : public platform::Form {
    Q_OBJECT
public:
    explicit DbForm(QWidget* parent = nullptr);

    // Puts the window into the main window's MDI area at its designed place
    // and size (left 0, top 0) and shows it.
    void showAsChild();

    QLabel* label1() const { return label1_; }
    QListWidget* list1() const { return list1_; }
    QPushButton* command1() const { return command1_; }  // New
    QPushButton* command2() const { return command2_; }  // Delete
    QPushButton* command3() const { return command3_; }  // Open
    QPushButton* command4() const { return command4_; }  // Design (default)
    // The table list's context menu: Open, Open as Datasheet, Design, Delete.
    QMenu* tableMenu() const { return tableMenu_; }

    // New and Delete follow what the open database allows; the reason for
    // what it forbids shows beside the list's label (readOnlyNote()).
    void showChangeRights(const database::ChangeRights& rights);
    QLabel* readOnlyNote() const { return readOnlyNote_; }

    // The selected table's name; empty when nothing is selected.
    QString selectedTable() const;

public slots:
    void newTable();      // Command1
    void openTable();     // Command3
    void designTable();   // Command4, or a double-click in List1
    void deleteTable();   // Command2
    void openDatasheet(); // the context menu's Open as Datasheet

protected:
    // Enter chooses Design, unless another button has the focus.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void unloadForm() override;

private:
    void keepMinimumSize();
    void fitList();

    QLabel* label1_ = nullptr;
    QListWidget* list1_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QPushButton* command3_ = nullptr;
    QPushButton* command4_ = nullptr;
    QLabel* readOnlyNote_ = nullptr;
    QMenu* tableMenu_ = nullptr;
};

} // namespace orvane::catalogue
