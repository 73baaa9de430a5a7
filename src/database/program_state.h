// The program-wide database state: the one engine, the open database and its
// name and format, and the database window. One object, reached through
// programState(); tests reset it between cases.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "engine/database.h"
#include "engine/engine.h"

namespace orvane::database {

class ProgramState {
public:
    ProgramState();
    ~ProgramState();

    engine::Engine& engine() { return *engine_; }

    // CurrentDb: the one open database (null when none is open).
    std::unique_ptr<engine::Database> currentDb;
    // CurrentDbName: names the open database; empty when none is open.
    QString currentDbName;
    // CurrentDbFormat: the format name of the last open request.
    QString currentDbFormat;
    // DatabaseWindow: the current database window (its class is the
    // catalogue's); null when there is none.
    QPointer<QWidget> databaseWindow;

    bool databaseOpen() const { return !currentDbName.isEmpty(); }

    // CurrentDb for a window's engine call: throws engine::Error
    // (DatabaseClosed, "No database is open.") when none is open, so the
    // caller's tryEngine reports it as it reports the engine's own failures.
    engine::Database& openDb();

    // Closes CurrentDb with the engine and empties CurrentDbName, as the
    // database window's closing does. An engine failure while closing is not
    // reported: the handle is gone either way.
    void closeCurrentDb();

    // Closes the open database (errors are swallowed: nothing is left to
    // tell), empties the names and starts a fresh engine. Windows are not
    // touched.
    void reset();

private:
    std::unique_ptr<engine::Engine> engine_;
};

// The program's one state object.
ProgramState& programState();

} // namespace orvane::database
