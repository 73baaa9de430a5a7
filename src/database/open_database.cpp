// OpenDatabaseByFormat: records the format, then takes the way of the kind
// named; and the file-based ways (Access, Btrieve, the command line).
#include "database/open_database.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>

#include "database/access_file_dialog.h"
#include "database/close_database.h"
#include "database/engine_call.h"
#include "database/open_paths.h"
#include "database/program_state.h"
#include "platform/common_dialog.h"
#include "platform/main_window.h"
#include "platform/ui_service.h"

namespace orvane::database {

namespace {
const QString kCouldNotOpen = QStringLiteral("Could Not Open Database:");
const QString kBtrieveFilter = QStringLiteral("Btrieve (*.ddf)|*.ddf|All Files (*.*)|*.*|");

// Opens a file with the engine; on success it is the open database, named
// and captioned by the path.
void openFile(const QString& path, const std::string& connect, bool withDefaults)
{
    ProgramState& state = programState();
    std::unique_ptr<engine::Database> db;
    std::optional<EngineFailure> failure;
    {
        platform::HourglassPointer busy;
        failure = tryEngine([&] {
            db = withDefaults ? state.engine().open(path.toStdString())
                              : state.engine().open(path.toStdString(), false, false, connect);
        });
    }
    if (failure) {
        showEngineFailure(kCouldNotOpen, *failure);
        return;
    }
    state.currentDb = std::move(db);
    state.currentDbName = path;
    ShowDatabaseWindow(path);
}
// Selects `table` in the database window's list, by name without regard to
// case (a table file's name and the listed name may differ in case).
void selectListedTable(const QString& table)
{
    QWidget* window = programState().databaseWindow;
    auto* list = window ? window->findChild<QListWidget*>(QStringLiteral("List1")) : nullptr;
    if (!list) return;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().compare(table, Qt::CaseInsensitive) == 0) {
            list->setCurrentRow(i);
            return;
        }
    }
}
} // namespace

void OpenDatabaseByFormat(platform::CommonDialog& dialog, const QString& format)
{
    programState().currentDbFormat = format;
    if (format == QLatin1String("ODBC"))
        OpenOdbcDatabase();
    else if (format == QLatin1String("Access"))
        OpenAccessDatabase(dialog);
    else if (format == QLatin1String("Btrieve"))
        OpenBtrieveDatabase(dialog);
    else
        OpenDirectoryDatabase(format);
}

void OpenAccessDatabase(platform::CommonDialog& dialog)
{
    dialog.fileName.clear();
    if (!askForAccessFile(dialog, QStringLiteral("Open Database"), AccessFileFor::Open)) return;
    openFile(dialog.fileName, {}, true);
}

void OpenBtrieveDatabase(platform::CommonDialog& dialog)
{
    dialog.fileName.clear();
    dialog.defaultExt = QStringLiteral("ddf");
    dialog.dialogTitle = QStringLiteral("Open Database");
    dialog.cancelError = true;
    dialog.filter = kBtrieveFilter;
    dialog.flags = platform::FileFlags::FileMustExist | platform::FileFlags::HideReadOnly;
    if (dialog.showOpen() == platform::kCancelError) return;
    openFile(dialog.fileName, "btrieve", false);
}

void OpenDatabaseFile(const QString& path)
{
    if (!CloseDatabase()) return;
    ProgramState& state = programState();
    const QString full = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    // The engine judges the file by its header. A file it does not know
    // takes the way of a database file, whose open reports why.
    engine::FileTarget target;
    const bool known = !tryEngine([&] { target = state.engine().targetOfFile(full.toStdString()); });
    if (known && !target.connect.empty()) {
        state.currentDbFormat = QString::fromStdString(target.format);
        const QString directory = QString::fromStdString(target.database);
        QString kind = QString::fromStdString(target.connect);
        kind.chop(1);  // the ';'
        if (openDirectoryAs(directory, kind, QDir::cleanPath(directory)))
            selectListedTable(QString::fromStdString(target.table));
        return;
    }
    state.currentDbFormat = known && !target.format.empty() ? QString::fromStdString(target.format)
                                                            : QStringLiteral("Access");
    // The dialog would have returned the full path; later uses of the dialog
    // find it preset, as after an open through the dialog.
    if (platform::CommonDialog* dialog = platform::mainWindow().cmDialog1) {
        dialog->fileName = full;
        dialog->fileTitle = QFileInfo(full).fileName();
    }
    openFile(full, {}, true);
}

} // namespace orvane::database
