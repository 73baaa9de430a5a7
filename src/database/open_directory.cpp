// The way of the directory formats (dBase, FoxPro, Paradox and any other
// format name): the directory picker names the directory, and the format
// name followed by ";" is the connect string.
#include <QLabel>
#include <QPointer>

#include "database/directory_lists.h"
#include "database/engine_call.h"
#include "database/open_database.h"
#include "database/open_db_form.h"
#include "database/open_paths.h"
#include "database/program_state.h"
#include "platform/ui_service.h"

namespace orvane::database {

void OpenDirectoryDatabase(const QString& format)
{
    ProgramState& state = programState();
    QPointer<OpenDBForm> picker = OpenDBForm::load();
    picker->label1()->setText(QStringLiteral("Pick Your ") + state.currentDbFormat + QStringLiteral(" Directory:"));
    platform::ui().showModal(picker);
    // Closed from its frame, the picker has unloaded whatever its label still
    // says from an earlier use: that is a cancel too.
    const bool unloaded = !picker || OpenDBForm::loaded() != picker;
    if (unloaded || picker->exitCondition()->text() != QLatin1String("OK")) return;

    QString directory = picker->dir1()->path();
    if (!directory.endsWith(QLatin1Char('/'))) directory += QLatin1Char('/');
    openDirectoryAs(directory, format, picker ? picker->dir1()->path() : directory);
}

bool openDirectoryAs(const QString& directory, const QString& format, const QString& caption)
{
    ProgramState& state = programState();
    std::unique_ptr<engine::Database> db;
    QString name;
    std::optional<EngineFailure> failure;
    {
        platform::HourglassPointer busy;
        failure = tryEngine([&] {
            db = state.engine().open(directory.toStdString(), false, false, (format + QLatin1Char(';')).toStdString());
            name = QString::fromStdString(db->name());
        });
    }
    if (failure) {
        showEngineFailure(QStringLiteral("Could Not Open Database:"), *failure);
        return false;
    }
    state.currentDb = std::move(db);
    state.currentDbName = name;
    ShowDatabaseWindow(caption);
    return true;
}

} // namespace orvane::database
