// Directory scans of a Paradox database.
#include "engine/paradox/px_directory.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "engine/error.h"
#include "engine/files/directory.h"
#include "engine/names.h"

namespace orvane::engine::paradox {
namespace {

bool regularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The names in a directory (without "." entries).
std::vector<std::string> listDirectory(const std::string& directory)
{
    std::vector<std::string> out;
    DIR* dp = ::opendir(directory.c_str());
    if (!dp) fail(ErrorCode::PermissionDenied, "The directory " + quote(directory) + " cannot be read.");
    while (dirent* e = ::readdir(dp)) {
        std::string file = e->d_name;
        if (file.empty() || file[0] == '.') continue;
        out.push_back(std::move(file));
    }
    ::closedir(dp);
    return out;
}

} // namespace

std::string directoryOf(const std::string& path) { return files::parentDir(path) + "/"; }

std::vector<std::pair<std::string, std::string>> scanTables(const std::string& directory)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& f : files::filesWithExtension(directory, ".db")) out.emplace_back(std::move(f.stem), std::move(f.path));
    return out;
}

std::string siblingFile(const std::string& tablePath, const std::string& extension)
{
    std::string found = files::findFileNoCase(files::parentDir(tablePath), files::fileStem(tablePath) + extension);
    return !found.empty() && regularFile(found) ? found : std::string();
}

std::vector<std::string> siblingFiles(const std::string& tablePath, bool (*accept)(const std::string&))
{
    const std::string dir = directoryOf(tablePath);
    const std::string base = files::fileStem(tablePath);
    std::vector<std::string> out;
    for (const auto& file : listDirectory(dir)) {
        auto dot = file.rfind('.');
        if (dot == std::string::npos || !sameName(file.substr(0, dot), base)) continue;
        if (accept(upperAscii(file.substr(dot))) && regularFile(dir + file)) out.push_back(dir + file);
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {
bool secondaryIndexExtension(const std::string& ext)
{
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    if (ext.size() != 4 || ext[1] != 'X') return false;
    if (ext[2] == 'G') return ext[3] >= '0' && ext[3] <= '9';
    return hex(ext[2]) && hex(ext[3]);
}
} // namespace

std::vector<std::string> secondaryIndexFiles(const std::string& tablePath)
{
    return siblingFiles(tablePath, secondaryIndexExtension);
}

} // namespace orvane::engine::paradox
