// The program-wide database state.
#include "database/program_state.h"

#include "engine/error.h"

namespace orvane::database {

ProgramState& programState()
{
    // Built on the first call, engine included, and kept until the program ends.
    static ProgramState state;
    return state;
}

ProgramState::ProgramState() : engine_(std::make_unique<engine::Engine>()) {}

ProgramState::~ProgramState() = default;

engine::Database& ProgramState::openDb()
{
    if (!currentDb) engine::fail(engine::ErrorCode::DatabaseClosed, "No database is open.");
    return *currentDb;
}

void ProgramState::closeCurrentDb()
{
    if (currentDb) {
        // An exception from close() must not skip the steps below, or databaseOpen() would go on
        // answering true.
        try {
            currentDb->close();
        } catch (const engine::Error&) {
        }
        currentDb.reset();
    }
    currentDbName.clear();
}

void ProgramState::reset()
{
    // The database is closed before its engine is replaced, so it does not outlive the engine that
    // opened it.
    closeCurrentDb();
    currentDbFormat.clear();
    databaseWindow.clear();
    engine_ = std::make_unique<engine::Engine>();
}

} // namespace orvane::database
