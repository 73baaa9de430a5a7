// The parts of the program's main window that the other windows use: the
// window itself (the parent of their dialogs), the shared file dialog
// CMDialog1 and the hidden hand-over label TableName. The main window puts
// them here while it exists, so that the windows below it never reach up to
// the shell for them.
#pragma once

class QLabel;
class QWidget;

namespace orvane::platform {

class CommonDialog;

struct MainWindowParts {
    QWidget* window = nullptr;
    CommonDialog* cmDialog1 = nullptr;
    // The database window writes a table's name into its text just before
    // it opens a record window, which reads it while loading.
    QLabel* tableName = nullptr;
};

// The main window's parts; all null while there is none.
const MainWindowParts& mainWindow();
void setMainWindow(const MainWindowParts& parts);

} // namespace orvane::platform
