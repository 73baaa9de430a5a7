// The directory picker's layout (in twips) and its event handling.
#include "database/open_db_form.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "database/directory_lists.h"
#include "platform/main_window.h"
#include "platform/twips.h"
#include "platform/ui_service.h"

namespace orvane::database {

using platform::TwipsRect;

namespace {
// The one loaded picker, shared by load() and loaded(). A QPointer turns null by itself when the
// form is destroyed, for instance together with its parent window, so neither function can hand
// out a dangling pointer.
QPointer<OpenDBForm> current;
const QColor kLightGrey(192, 192, 192);
constexpr int kWidth = 5820;
constexpr int kHeight = 4620;

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const TwipsRect& r)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    platform::setGeometryTwips(label, r);
    return label;
}
} // namespace

OpenDBForm* OpenDBForm::loaded()
{
    return current;
}

OpenDBForm* OpenDBForm::load()
{
    // A picker that is still loaded is returned as it stands, with the ExitCondition text of its
    // last use. A caller therefore has to check that the picker is still the loaded one before it
    // relies on that text.
    if (!current) {
        current = new OpenDBForm(platform::mainWindow().window);
        // Unloaded, it is no longer the picker, even before it is deleted.
        connect(current, &Form::unloading, current, [] { current = nullptr; });
    }
    return current;
}

OpenDBForm::OpenDBForm(QWidget* parent)
    : Form(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("OpenDBForm"));
    setWindowTitle(QStringLiteral("Open Database"));
    QPalette grey = palette();
    grey.setColor(QPalette::Window, kLightGrey);
    setPalette(grey);
    setAutoFillBackground(true);
    // The controls sit at fixed positions with no layout to move them, so the window has one size.
    setFixedSize(platform::twipsToPixels(kWidth), platform::twipsToPixels(kHeight));

    auto* drivesLabel = makeLabel(this, QStringLiteral("Label2_0"), QStringLiteral("Dri&ves:"), {180, 660, 855, 255});
    drive1_ = new DriveList(this);
    drive1_->setObjectName(QStringLiteral("Drive1"));
    drive1_->setAccessibleName(QStringLiteral("Drives"));
    platform::setGeometryTwips(drive1_, {1200, 660, 2175, 315});
    // The buddy lets the label's shortcut letter, Alt+V here, put the focus on the drive list.
    drivesLabel->setBuddy(drive1_);

    auto* dirsLabel =
        makeLabel(this, QStringLiteral("Label2_1"), QStringLiteral("&Directories:"), {180, 1140, 1035, 255});
    dir1_ = new DirectoryList(this);
    dir1_->setObjectName(QStringLiteral("Dir1"));
    dir1_->setAccessibleName(QStringLiteral("Directories"));
    platform::setGeometryTwips(dir1_, {1200, 1080, 2175, 2730});
    dirsLabel->setBuddy(dir1_);

    command1_ = new QPushButton(QStringLiteral("&OK"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setDefault(true);
    platform::setGeometryTwips(command1_, {2700, 3900, 1335, 375});
    command2_ = new QPushButton(QStringLiteral("&Cancel"), this);
    command2_->setObjectName(QStringLiteral("Command2"));
    platform::setGeometryTwips(command2_, {4140, 3900, 1335, 375});

    label1_ = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("Pick Your Paradox Directory:"),
                        {180, 180, 2835, 315});
    // The initial text is neither "OK" nor "Cancel", so a picker that was never answered does not
    // read as accepted.
    exitCondition_ = makeLabel(this, QStringLiteral("ExitCondition"), QStringLiteral("Label3"), {120, 2220, 315, 255});
    exitCondition_->hide();
    file1_ = new FileList(this);
    file1_->setObjectName(QStringLiteral("File1"));
    file1_->setAccessibleName(QStringLiteral("Files in the directory"));
    platform::setGeometryTwips(file1_, {3480, 660, 1995, 3150});
    label3_ = makeLabel(this, QStringLiteral("Label3"), QStringLiteral("Label3"), {3480, 180, 1995, 255});
    label3_->setAccessibleName(QStringLiteral("Opened directory"));

    setTabOrder(drive1_, dir1_);
    setTabOrder(dir1_, command1_);
    setTabOrder(command1_, command2_);
    setTabOrder(command2_, file1_);

    connect(command1_, &QPushButton::clicked, this, &OpenDBForm::accept);
    connect(command2_, &QPushButton::clicked, this, &OpenDBForm::cancel);
    // Both list signals are connected before the start directory is set below; otherwise
    // directoryChanged() would miss that first path and the file list and label would not follow
    // it.
    connect(drive1_, &DriveList::driveChanged, this, &OpenDBForm::driveChanged);
    connect(dir1_, &DirectoryList::pathChanged, this, &OpenDBForm::directoryChanged);

    // Load: the current drive, its current directory, and the file list and
    // label following it.
    const QString start = QDir::currentPath();
    drive1_->showDriveOf(start);
    // setPath() answers false when it cannot take the path; the drive that drive1_ shows is then
    // tried instead.
    if (!dir1_->setPath(start)) dir1_->setPath(drive1_->drive());
}

// Tries up to three directories for the new drive: the one last opened there, the working
// directory if it lies on that drive, then the root. Say D:/ is chosen with D:/data remembered and
// the working directory on C:/. D:/data is tried first, and if setPath() refuses it, D:/ is
// opened.
void OpenDBForm::driveChanged(const QString& root)
{
    const QString remembered = driveDirectories_.value(root);
    if (remembered.isEmpty() || !dir1_->setPath(remembered)) {
        const QString working = QDir::currentPath();
        // The volume test comes first and ends the condition early, so a working directory on
        // another drive is not opened and the user stays on the drive just chosen.
        if (DriveList::volumeOf(working) != root || !dir1_->setPath(working)) dir1_->setPath(root);
    }
}

void OpenDBForm::directoryChanged(const QString& path)
{
    file1_->setPath(path);
    label3_->setText(path);
    // Must come before the next line, which files the path under the drive that drive1_ shows. In
    // the other order, a path on a new drive would be remembered for the old one.
    drive1_->showDriveOf(path);
    driveDirectories_[drive1_->drive()] = path;
}

void OpenDBForm::accept()
{
    // Without a directory the window stays open and ExitCondition keeps its text, so the user can
    // choose one or cancel.
    if (dir1_->path().isEmpty()) {
        platform::ui().messageBox(QStringLiteral("Please select a directory"), platform::MsgType::Information,
                                  QStringLiteral("Open Database"));
        return;
    }
    // The answer is written before the window hides, so it is in place when the code that showed
    // the picker goes on and compares it with "OK".
    exitCondition_->setText(QStringLiteral("OK"));
    hide();
}

// Does not undo any browsing: the directory reached before Cancel is where the next use of this
// picker starts.
void OpenDBForm::cancel()
{
    exitCondition_->setText(QStringLiteral("Cancel"));
    hide();
}

void OpenDBForm::keyPressEvent(QKeyEvent* event)
{
    // Keys that dialogKey() does not take go on to the base class.
    if (!dialogKey(event, command1_, [this] { cancel(); })) Form::keyPressEvent(event);
}

} // namespace orvane::database
