// Timing the sqlite3 shell doing the same work as the engine: one shell
// process runs a script of many statements, and the time of a shell that only
// opens the database is taken off, so what remains is the statements' cost.
#pragma once

#include <string>

namespace bench {

// Wall time of `/usr/bin/sqlite3 db < script` with its output discarded, the
// best of `repeats` runs. Throws std::runtime_error when the shell fails.
double timeShell(const std::string& db, const std::string& script, int repeats);

// The time of the shell opening `db` and reading its schema, and nothing else.
double shellBaseline(const std::string& db, int repeats);

// The cost of each of `count` statements of `script`: (time - baseline) / count.
double shellPerStatement(const std::string& db, const std::string& script, int count, int repeats);

} // namespace bench
