// The main window: start steps, the menu tree with its availability rules,
// and the handlers, each in the order the program's rules give.
#include "shell/main_form.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "database/close_database.h"
#include "database/compact_repair.h"
#include "database/create_database.h"
#include "database/open_database.h"
#include "database/program_state.h"
#include "platform/forms.h"
#include "platform/main_window.h"
#include "platform/mdi.h"
#include "platform/twips.h"
#include "shell/about_box.h"
#include "shell/help_contents.h"
#include "shell/program_icon.h"

namespace orvane::shell {

namespace {
MainForm* current = nullptr;
const QString kIndexSeparator = QStringLiteral("_");
} // namespace

MainForm* MainForm::instance()
{
    return current;
}

MainForm::MainForm(QWidget* parent)
    : QMainWindow(parent),
      procedures_{database::CloseDatabase, database::OpenDatabaseByFormat, database::CreateNewDatabase,
                  database::CompactDatabaseCommand, database::RepairDatabaseCommand, [] { ShowHelpContents(); },
                  database::OpenDatabaseFile}
{
    current = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Orvane"));
    setWindowIcon(programIcon());
    setAccessibleName(QStringLiteral("Orvane"));
    setAcceptDrops(true);

    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("MDIClient"));
    mdiArea_->setAccessibleName(QStringLiteral("Open windows"));
    setCentralWidget(mdiArea_);
    platform::mdi().setArea(mdiArea_);
    buildHiddenStrip();
    buildMenus();
    platform::setMainWindow({this, &cmDialog1_, tableName_});
    platform::setWindowRectTwips(this, {795, 1125, 8115, 5850});

    // Start, in this order: maximised, no database, tag, the engine's
    // initialization file (its outcome is not checked).
    setWindowState(windowState() | Qt::WindowMaximized);
    database::programState().currentDbName.clear();
    platform::forms().load(this, QStringLiteral("Main"));
    try {
        database::programState().engine().setOption(1, "korrib.ini");
    } catch (const std::exception&) {
    }
}

MainForm::~MainForm()
{
    platform::forms().unloaded(this);
    if (current == this) {
        current = nullptr;
        platform::setMainWindow({});
    }
}

void MainForm::buildHiddenStrip()
{
    // Picture1 holds TableName and is never shown; it is not in the layout,
    // so it takes no room.
    auto* picture1 = new QWidget(this);
    picture1->setObjectName(QStringLiteral("Picture1"));
    picture1->hide();
    tableName_ = new QLabel(QStringLiteral("Label1"), picture1);
    tableName_->setObjectName(QStringLiteral("TableName"));
    platform::setGeometryTwips(picture1, {0, 0, 8115, 615});
    platform::setGeometryTwips(tableName_, {840, 120, 975, 375});
}

QAction* MainForm::addItem(QMenu* menu, const QString& name, const QString& caption)
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    return item;
}

void MainForm::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setAccessibleName(QStringLiteral("Menu bar"));

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mFile"));
    file->menuAction()->setObjectName(QStringLiteral("mFile"));
    connect(file, &QMenu::aboutToShow, this, &MainForm::evaluateFileMenu);

    QMenu* newDb = file->addMenu(QStringLiteral("&New Database"));
    newDb->setObjectName(QStringLiteral("mNewDatabase"));
    newDb->menuAction()->setObjectName(QStringLiteral("mNewDatabase"));
    const QStringList newCaptions{QStringLiteral("&Access 1.0"), QStringLiteral("A&ccess 1.1")};
    for (int i = 0; i < newCaptions.size(); ++i)
        connect(addItem(newDb, QStringLiteral("mNewDB") + kIndexSeparator + QString::number(i), newCaptions[i]),
                &QAction::triggered, this, [this, i] { newDatabase(i); });

    QMenu* openDb = file->addMenu(QStringLiteral("&Open Database"));
    openDb->setObjectName(QStringLiteral("mOpenDatabase"));
    openDb->menuAction()->setObjectName(QStringLiteral("mOpenDatabase"));
    struct OpenItem {
        const char* name;
        const char* caption;
        const char* format;
        bool shown;
    };
    const OpenItem openItems[] = {
        {"mOpenAccess", "&Access", "Access", true},         {"mOpenFox_0", "&FoxPro 2.0", "FoxPro 2.0", true},
        {"mOpenFox_1", "F&oxPro 2.5", "FoxPro 2.5", true},  {"mOpenODBC", "&ODBC", "ODBC", false},
        {"mOpendBase", "dBa&se III", "dBase III", true},    {"mOpendBaseIV", "&dBase IV", "dBase IV", true},
        {"mOpenParadox", "&Paradox 3.X", "Paradox 3.X", true}, {"mOpenBTrieve", "&Btrieve", "Btrieve", true},
    };
    for (const OpenItem& o : openItems) {
        QAction* item = addItem(openDb, QString::fromLatin1(o.name), QString::fromLatin1(o.caption));
        item->setVisible(o.shown);
        const QString format = QString::fromLatin1(o.format);
        connect(item, &QAction::triggered, this, [this, format] { openDatabase(format); });
    }

    connect(addItem(file, QStringLiteral("mCloseDatabase"), QStringLiteral("&Close Database")), &QAction::triggered,
            this, &MainForm::closeDatabaseCommand);
    menuItem(QStringLiteral("mCloseDatabase"))->setEnabled(false);
    file->addSeparator()->setObjectName(QStringLiteral("mJunk5"));
    connect(addItem(file, QStringLiteral("mRepairDatabase"), QStringLiteral("&Repair Database...")),
            &QAction::triggered, this, &MainForm::repairDatabase);
    connect(addItem(file, QStringLiteral("mCompactDatabase"), QStringLiteral("Co&mpact Database...")),
            &QAction::triggered, this, &MainForm::compactDatabase);
    file->addSeparator()->setObjectName(QStringLiteral("mJunk1"));
    connect(addItem(file, QStringLiteral("mExit"), QStringLiteral("E&xit")), &QAction::triggered, this,
            &MainForm::exitProgram);

    QMenu* window = bar->addMenu(QStringLiteral("&Window"));
    window->setObjectName(QStringLiteral("mWindow"));
    window->menuAction()->setObjectName(QStringLiteral("mWindow"));
    connect(window, &QMenu::aboutToShow, this, &MainForm::evaluateWindowMenu);
    QAction* tileItem = addItem(window, QStringLiteral("mTile"), QStringLiteral("&Tile"));
    tileItem->setVisible(false);
    connect(tileItem, &QAction::triggered, this, &MainForm::tile);
    connect(addItem(window, QStringLiteral("mCascade"), QStringLiteral("&Cascade")), &QAction::triggered, this,
            &MainForm::cascade);
    QAction* arrangeItem = addItem(window, QStringLiteral("mArrange"), QStringLiteral("&Arrange"));
    arrangeItem->setVisible(false);
    connect(arrangeItem, &QAction::triggered, this, &MainForm::arrange);
    for (const char* name : {"mTile", "mCascade", "mArrange"}) menuItem(QString::fromLatin1(name))->setEnabled(false);
    platform::mdi().attachWindowList(window);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mHelpMenu"));
    help->menuAction()->setObjectName(QStringLiteral("mHelpMenu"));
    const QStringList helpCaptions{QStringLiteral("&Contents"), QStringLiteral("&About")};
    for (int i = 0; i < helpCaptions.size(); ++i)
        connect(addItem(help, QStringLiteral("mHelpItem") + kIndexSeparator + QString::number(i), helpCaptions[i]),
                &QAction::triggered, this, [this, i] { helpItem(i); });
}

QAction* MainForm::menuItem(const QString& name, int index) const
{
    const QString wanted = index < 0 ? name : name + kIndexSeparator + QString::number(index);
    for (QAction* a : menuBar()->findChildren<QAction*>())
        if (a->objectName() == wanted) return a;
    return nullptr;
}

QMenu* MainForm::menu(const QString& name) const
{
    return menuBar()->findChild<QMenu*>(name);
}

void MainForm::evaluateFileMenu()
{
    menuItem(QStringLiteral("mCloseDatabase"))->setEnabled(database::programState().databaseOpen());
}

void MainForm::evaluateWindowMenu()
{
    const bool open = database::programState().databaseOpen();
    for (const char* name : {"mTile", "mCascade", "mArrange"}) menuItem(QString::fromLatin1(name))->setEnabled(open);
}

void MainForm::newDatabase(int index)
{
    if (!procedures_.closeDatabase()) return;
    procedures_.createNewDatabase(cmDialog1_, index == 0 ? 1 : 0);
}

void MainForm::openDatabase(const QString& format)
{
    if (!procedures_.closeDatabase()) return;
    procedures_.openDatabaseByFormat(cmDialog1_, format);
}

void MainForm::closeDatabaseCommand()
{
    procedures_.closeDatabase();
}

void MainForm::repairDatabase()
{
    procedures_.repairDatabase(cmDialog1_);
}

void MainForm::compactDatabase()
{
    procedures_.compactDatabase(cmDialog1_);
}

void MainForm::exitProgram()
{
    close();
}

void MainForm::tile()
{
    platform::mdi().tileHorizontally();
}

void MainForm::cascade()
{
    platform::mdi().cascade();
}

void MainForm::arrange()
{
    platform::mdi().arrangeIcons();
}

void MainForm::helpItem(int index)
{
    if (index == 0)
        procedures_.showHelpContents();
    else
        showAbout();
}

void MainForm::showAbout()
{
    if (aboutBox_) {
        aboutBox_->show();
        aboutBox_->raise();
        aboutBox_->activateWindow();
        return;
    }
    aboutBox_ = new AboutBox(this);
    aboutBox_->show();
}

namespace {
// The one local file a drop carries, or "".
QString droppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}
} // namespace

void MainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainForm::dropEvent(QDropEvent* event)
{
    const QString file = droppedFile(event->mimeData());
    if (file.isEmpty()) return;
    event->acceptProposedAction();
    procedures_.openDatabaseFile(file);
}

void MainForm::closeEvent(QCloseEvent* event)
{
    if (!procedures_.closeDatabase()) {
        event->ignore();
        return;
    }
    platform::forms().unloaded(this);
    event->accept();
    emit closed();
}

} // namespace orvane::shell
