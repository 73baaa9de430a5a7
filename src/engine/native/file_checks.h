// Checks of a database file before SQLite opens it, so that each kind of bad
// file gets its own error: missing, a directory, not a SQLite file, truncated.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orvane::engine::native {

// Whether these first bytes are a SQLite 3 header ("SQLite format 3\0").
bool isSqliteHeader(std::span<const std::uint8_t> header);

// Throws FileNotFound, IsDirectory, PermissionDenied, NotADatabase or
// DatabaseDamaged (header values impossible, file shorter than its pages).
void checkDatabaseFile(const std::string& path);

} // namespace orvane::engine::native
