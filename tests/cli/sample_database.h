// A native database made by orvane-cli itself for the tests: a table with a
// field of every type, filled by import.
#pragma once

#include <string>

#include "cli_runner.h"

namespace cli_test {

// The CSV imported into People: texts that need quotes, nulls and empty
// texts, and a value of each type.
extern const char* const peopleCsv;
// The export of People after that import.
extern const char* const peopleExport;

// Creates `name` in `dir` with the table People (no records). Returns the
// database path; on failure the test fails with the CLI's error text.
std::string makePeopleDatabase(const TempDir& dir, const std::string& name = "people.db");

// The same, with peopleCsv imported.
std::string makeFilledPeopleDatabase(const TempDir& dir, const std::string& name = "people.db");

} // namespace cli_test
