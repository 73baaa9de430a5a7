// Path parts, case-blind lookups and the scan of a directory.
#include "engine/files/directory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/error.h"
#include "engine/names.h"

namespace orvane::engine::files {

// Splits paths as plain text and looks up files by reading directory entries, comparing names with
// the engine's sameName() so that letter case does not matter. A missing file or unreadable
// directory is an empty result in findFileNoCase(), while the scan and the opening check throw.
// requireReadableDirectory() returns the directory with its closing slash, the form
// filesWithExtension() needs.
std::string parentDir(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string fileName(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string fileStem(const std::string& path)
{
    std::string name = fileName(path);
    // Only the last dot counts: "a.b.dbf" gives "a.b".
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string findFileNoCase(const std::string& dir, const std::string& name)
{
    DIR* dp = ::opendir(dir.c_str());
    if (!dp) return {};
    std::string found;
    while (dirent* e = ::readdir(dp)) {
        std::string entry = e->d_name;
        if (entry == name) {
            found = entry;
            break;
        }
        // The first match that differs only in case is kept while the scan goes on, since an exact
        // match may still follow.
        if (found.empty() && sameName(entry, name)) found = entry;
    }
    ::closedir(dp);
    return found.empty() ? std::string{} : dir + "/" + found;
}

std::vector<FoundFile> filesWithExtension(const std::string& dir, std::string_view extension)
{
    std::vector<FoundFile> out;
    DIR* dp = ::opendir(dir.c_str());
    if (!dp) fail(ErrorCode::PermissionDenied, "The directory " + quote(dir) + " cannot be read.");
    const std::size_t ext = extension.size();
    while (dirent* e = ::readdir(dp)) {
        std::string file = e->d_name;
        // A name no longer than the extension would leave an empty stem, and the size test also
        // keeps the substr() below from starting before the name.
        if (file.size() <= ext || file[0] == '.') continue;
        if (!sameName(std::string_view(file).substr(file.size() - ext), extension)) continue;
        struct stat st {};
        std::string path = dir + file;
        // stat() follows symbolic links, so a link to a regular file is listed and a dangling one
        // is skipped.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back({file.substr(0, file.size() - ext), path});
    }
    ::closedir(dp);
    // readdir() returns entries in no particular order.
    std::sort(out.begin(), out.end(), [](const FoundFile& a, const FoundFile& b) { return nameLess(a.stem, b.stem); });
    return out;
}

std::string requireReadableDirectory(const std::string& name, std::string_view tablesOf)
{
    std::string dir = name;
    if (dir.back() != '/') dir += '/';
    struct stat st {};
    // With the slash at the end, stat() also fails for a regular file. The second stat() below, on
    // the name as given, tells a file from a missing path.
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno == EACCES)
            fail(ErrorCode::PermissionDenied, "The directory " + quote(name) + " cannot be reached: permission denied.");
        if (::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            fail(ErrorCode::DirectoryNotFound, quote(name) + " is a file, not a directory: " + std::string(tablesOf) +
                                                   " are opened by their directory.");
        fail(ErrorCode::DirectoryNotFound, "The directory " + quote(name) + " does not exist.");
    }
    if (!S_ISDIR(st.st_mode)) fail(ErrorCode::DirectoryNotFound, quote(name) + " is not a directory.");
    // stat() succeeds without read permission on the directory itself, so opening it is the actual
    // test.
    if (DIR* dp = ::opendir(dir.c_str())) {
        ::closedir(dp);
    } else {
        fail(ErrorCode::PermissionDenied, "The directory " + quote(name) + " cannot be read: " + std::strerror(errno) + ".");
    }
    return dir;
}

bool directoryWritable(const std::string& dir) { return ::access(dir.c_str(), W_OK) == 0; }

} // namespace orvane::engine::files
