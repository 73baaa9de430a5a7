// Other programs' marks on a Paradox directory and table: the .LCK files
// Paradox keeps while it uses them.
#pragma once

#include <string>

namespace orvane::engine::paradox {

// Why another program holds the table at `tablePath`, as the end of a
// sentence ("Paradox holds a lock on it (STATES.LCK)"); "" when nothing does.
std::string lockHolder(const std::string& tablePath);

} // namespace orvane::engine::paradox
