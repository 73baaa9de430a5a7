// The original of a file that repair may rewrite, kept beside it under a name
// that says so ("shop.before-repair.mdb", then "shop.before-repair-2.mdb", ...;
// an earlier copy is never overwritten).
#pragma once

#include <string>

namespace orvane::engine {

// Keeps the file as it is now under keptOriginalName(path) and returns that
// name: a second link to the same bytes (a repair replaces the file by a new
// one, so the link keeps the old), or a copy where the file system has no
// links. Returns "" when the folder cannot be written (a repair there cannot
// rewrite the file either). Other failures throw Error.
std::string keepOriginal(const std::string& path);

// Removes a kept original that is not needed (the file was sound, or the
// repair failed and left it as it was). Never throws.
void dropKeptOriginal(const std::string& kept) noexcept;

} // namespace orvane::engine
