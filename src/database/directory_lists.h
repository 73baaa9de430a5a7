// The drive, directory and file lists of the directory picker. The drives
// are the mounted volumes; the directory list shows the opened directory's
// ancestors and its subdirectories and opens an entry only on double-click
// or Enter (a highlighted entry is not the path); the file list shows the
// opened directory's files and never keeps a selection.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QString>

namespace orvane::database {

class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);

    // The root of the volume shown ("/", "/home", "/media/usb").
    QString drive() const;
    // Shows the volume that holds `path` (a volume not listed yet is added).
    // Emits driveChanged when the shown volume changes.
    void setDrive(const QString& path);
    // The same, without emitting driveChanged (following the directory list).
    void showDriveOf(const QString& path);

    // The root of the mounted volume that holds `path`.
    static QString volumeOf(const QString& path);

signals:
    void driveChanged(const QString& root);

private:
    int rowOf(const QString& root);
};

class DirectoryList : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryList(QWidget* parent = nullptr);

    // The opened directory: the list's result.
    QString path() const { return path_; }
    // Opens `directory` (made absolute and clean); emits pathChanged when the
    // path changes. A directory that does not exist is not opened.
    bool setPath(const QString& directory);
    // The directory at an entry, or of the highlighted entry.
    QString pathAt(int row) const;
    QString highlighted() const { return pathAt(currentRow()); }
    // The row of the opened directory.
    int pathRow() const { return pathRow_; }

signals:
    void pathChanged(const QString& path);

protected:
    // Enter opens the highlighted directory; with the opened one highlighted
    // it goes on to the window (the OK button).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    QString path_;
    int pathRow_ = -1;
};

class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    QString path() const { return path_; }
    // Lists the files (not directories, not hidden files) of `directory`.
    void setPath(const QString& directory);

private:
    void dropSelection();
    QString path_;
};

} // namespace orvane::database
