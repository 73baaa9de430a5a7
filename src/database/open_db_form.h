// OpenDBForm, the directory picker: a modal window with drive, directory and
// file lists in which the user names the directory of a dBase, FoxPro or
// Paradox database. OK and Cancel only hide it and say so in the hidden label
// ExitCondition; it stays loaded with its last drive and directory until the
// database's windows are closed.
#pragma once

#include <QMap>

#include "platform/form.h"

class QLabel;
class QPushButton;

namespace orvane::database {

class DriveList;
class DirectoryList;
class FileList;

class OpenDBForm : public platform::Form {
    Q_OBJECT
public:
    // The loaded picker, or a newly loaded one (hidden) when there is none.
    static OpenDBForm* load();
    // The loaded picker, or nullptr.
    static OpenDBForm* loaded();

    QLabel* label1() const { return label1_; }            // the prompt
    QLabel* exitCondition() const { return exitCondition_; }  // "OK" or "Cancel" after use
    QLabel* label3() const { return label3_; }            // the opened directory's path
    DriveList* drive1() const { return drive1_; }
    DirectoryList* dir1() const { return dir1_; }
    FileList* file1() const { return file1_; }
    QPushButton* command1() const { return command1_; }   // OK
    QPushButton* command2() const { return command2_; }   // Cancel

public slots:
    void accept();  // Command1
    void cancel();  // Command2

protected:
    // Esc cancels; Enter accepts unless the focus is on Cancel.
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit OpenDBForm(QWidget* parent);
    void driveChanged(const QString& root);
    void directoryChanged(const QString& path);

    QLabel* label1_ = nullptr;
    QLabel* exitCondition_ = nullptr;
    QLabel* label3_ = nullptr;
    DriveList* drive1_ = nullptr;
    DirectoryList* dir1_ = nullptr;
    FileList* file1_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    // The directory last opened on each drive, as each drive keeps a current
    // directory of its own.
    QMap<QString, QString> driveDirectories_;
};

} // namespace orvane::database
