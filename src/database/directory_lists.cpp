// The picker's lists over QStorageInfo and QDir.
#include "database/directory_lists.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>
#include <algorithm>

namespace orvane::database {

namespace {
constexpr int kPathRole = Qt::UserRole;
constexpr int kIndentPerLevel = 2;  // spaces before an entry per level of depth

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}
} // namespace

// --- drives -----------------------------------------------------------------

DriveList::DriveList(QWidget* parent) : QComboBox(parent)
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir()) roots << volume.rootPath();
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    for (const QString& root : roots) rowOf(root);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit driveChanged(drive()); });
}

QString DriveList::volumeOf(const QString& path)
{
    const QStorageInfo volume(path);
    return volume.isValid() && !volume.rootPath().isEmpty() ? volume.rootPath() : QDir::rootPath();
}

int DriveList::rowOf(const QString& root)
{
    const int found = findData(root);
    if (found >= 0) return found;
    const QStorageInfo volume(root);
    const QString label = volume.displayName();
    const QString text = label.isEmpty() || label == root ? root : QStringLiteral("%1 [%2]").arg(root, label);
    int row = 0;
    while (row < count() && itemData(row).toString() < root) ++row;
    insertItem(row, text, root);
    return row;
}

QString DriveList::drive() const
{
    return currentData().toString();
}

void DriveList::setDrive(const QString& path)
{
    setCurrentIndex(rowOf(volumeOf(path)));
}

void DriveList::showDriveOf(const QString& path)
{
    const QSignalBlocker quiet(this);
    setCurrentIndex(rowOf(volumeOf(path)));
}

// --- directories --------------------------------------------------------------

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { setPath(item->data(kPathRole).toString()); });
}

bool DirectoryList::setPath(const QString& directory)
{
    if (directory.isEmpty()) return false;
    const QString clean = cleanAbsolute(directory);
    if (!QFileInfo(clean).isDir()) return false;
    const bool changed = clean != path_;
    path_ = clean;
    rebuild();
    if (changed) emit pathChanged(path_);
    return true;
}

QString DirectoryList::pathAt(int row) const
{
    const QListWidgetItem* entry = item(row);
    return entry ? entry->data(kPathRole).toString() : QString();
}

void DirectoryList::rebuild()
{
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The root, then each directory down to the opened one.
    QStringList chain{QDir::rootPath()};
    const QStringList parts = path_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString walked;
    for (const QString& part : parts) {
        walked += QLatin1Char('/') + part;
        chain << walked;
    }
    int depth = 0;
    for (const QString& dir : chain) {
        const QString name = dir == QDir::rootPath() ? dir : QFileInfo(dir).fileName();
        auto* entry = new QListWidgetItem(openIcon, QString(depth * kIndentPerLevel, QLatin1Char(' ')) + name, this);
        entry->setData(kPathRole, dir);
        ++depth;
    }
    pathRow_ = count() - 1;

    const QDir opened(path_);
    const QStringList subdirectories =
        opened.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString& name : subdirectories) {
        auto* entry = new QListWidgetItem(closedIcon, QString(depth * kIndentPerLevel, QLatin1Char(' ')) + name, this);
        entry->setData(kPathRole, opened.absoluteFilePath(name));
    }
    setCurrentRow(pathRow_);
}

void DirectoryList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QString target = highlighted();
        if (!target.isEmpty() && target != path_) {
            setPath(target);
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// --- files ----------------------------------------------------------------------

FileList::FileList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemClicked, this, &FileList::dropSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, &FileList::dropSelection);
    connect(this, &QListWidget::itemSelectionChanged, this, &FileList::dropSelection);
}

void FileList::dropSelection()
{
    const QSignalBlocker quiet(this);
    clearSelection();
    setCurrentRow(-1);
}

void FileList::setPath(const QString& directory)
{
    path_ = cleanAbsolute(directory);
    const QSignalBlocker quiet(this);
    clear();
    addItems(QDir(path_).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware));
    setCurrentRow(-1);
}

} // namespace orvane::database
