// The main window: the MDI frame with the program's menus, the shared file
// dialog CMDialog1 and the hidden hand-over label TableName. Every menu
// command is a short handler that calls a procedure of the database handling
// or the window arrangement.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "platform/common_dialog.h"
#include "shell/about_box.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;

namespace orvane::shell {

class MainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit MainForm(QWidget* parent = nullptr);
    ~MainForm() override;

    // The main window while one exists (the windows that hand over through
    // TableName reach it here).
    static MainForm* instance();

    // CMDialog1: the program's one file dialog.
    platform::CommonDialog& cmDialog1() { return cmDialog1_; }
    // TableName: the database window writes a table's name into its text
    // just before it opens a record window, which reads it while loading.
    QLabel* tableName() const { return tableName_; }
    QMdiArea* mdiArea() const { return mdiArea_; }
    AboutBox* aboutBox() const { return aboutBox_; }

    // A menu item by its control name ("mCloseDatabase"); an element of an
    // item array by name and index ("mNewDB", 1). A top-level menu or a
    // submenu is found by its name too ("mFile", "mOpenDatabase").
    QAction* menuItem(const QString& name, int index = -1) const;
    QMenu* menu(const QString& name) const;

    // The shared procedures the menu commands call; the database handling's
    // by default. Tests replace one to see what a command passes on.
    struct Procedures {
        std::function<bool()> closeDatabase;
        std::function<void(platform::CommonDialog&, const QString&)> openDatabaseByFormat;
        std::function<void(platform::CommonDialog&, int)> createNewDatabase;
        std::function<void(platform::CommonDialog&)> compactDatabase;
        std::function<void(platform::CommonDialog&)> repairDatabase;
        std::function<void()> showHelpContents;
        std::function<void(const QString&)> openDatabaseFile;  // a file dropped on the window
    };
    Procedures& procedures() { return procedures_; }

public slots:
    void newDatabase(int index);         // mNewDB
    void openDatabase(const QString& format);  // the Open Database items
    void closeDatabaseCommand();         // mCloseDatabase
    void repairDatabase();               // mRepairDatabase
    void compactDatabase();              // mCompactDatabase
    void exitProgram();                  // mExit
    void tile();                         // mTile
    void cascade();                      // mCascade
    void arrange();                      // mArrange
    void helpItem(int index);            // mHelpItem: 0 Contents, 1 About
    void showAbout();

signals:
    // The main window has closed: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // A file dropped on the window opens as `orvane FILE` opens it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void buildHiddenStrip();
    void evaluateFileMenu();
    void evaluateWindowMenu();
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption);

    Procedures procedures_;
    platform::CommonDialog cmDialog1_;
    QMdiArea* mdiArea_ = nullptr;
    QLabel* tableName_ = nullptr;
    QPointer<AboutBox> aboutBox_;
};

} // namespace orvane::shell
