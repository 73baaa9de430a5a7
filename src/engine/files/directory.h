// Directories as the file-based drivers see them: the parts of a path, the
// files of a directory found without regard to letter case (files copied
// from other systems come in any case), the scan for a driver's table files,
// and the checks before a directory is opened as a database.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::engine::files {

// "dir/name.ext" -> "dir" ("." without a slash), "name", "name.ext".
std::string parentDir(const std::string& path);
std::string fileStem(const std::string& path);
std::string fileName(const std::string& path);

// A file in `dir` whose name equals `name` without regard to letter case
// (an exact match wins); empty when there is none or `dir` cannot be read.
std::string findFileNoCase(const std::string& dir, const std::string& name);

struct FoundFile {
    std::string stem;  // the file name without the extension, as stored
    std::string path;
};
// Every regular file in `dir` (which ends with '/') whose name ends in
// `extension` (".dbf") without regard to case, hidden files left out, in
// the engine's name order. Throws PermissionDenied when `dir` cannot be read.
std::vector<FoundFile> filesWithExtension(const std::string& dir, std::string_view extension);

// Checks that `name` is a directory this process can read, before it is
// opened as a database of `tablesOf` ("dBase III tables"); throws
// DirectoryNotFound (missing, or a file) or PermissionDenied, naming it.
// Returns the directory ending with '/'.
std::string requireReadableDirectory(const std::string& name, std::string_view tablesOf);

// Whether this process may create and remove files in `dir`.
bool directoryWritable(const std::string& dir);

} // namespace orvane::engine::files
