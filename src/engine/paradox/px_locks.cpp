// Finding the lock files of Paradox.
#include "engine/paradox/px_locks.h"

#include "engine/paradox/px_directory.h"

namespace orvane::engine::paradox {
namespace {

// A file of this name in the table's directory, without regard to case.
std::string inDirectory(const std::string& tablePath, const std::string& file)
{
    return siblingFile(directoryOf(tablePath) + file.substr(0, file.find('.')), file.substr(file.find('.')));
}

std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

} // namespace

std::string lockHolder(const std::string& tablePath)
{
    if (auto own = siblingFile(tablePath, ".LCK"); !own.empty())
        return "Paradox or another program holds a lock on it (" + fileName(own) + ")";
    // The lock files of a directory in use, and the network control file
    // Paradox keeps in the directory its users share.
    for (const char* dirLock : {"PARADOX.LCK", "PDOXUSRS.LCK", "PARADOX.NET", "PDOXUSRS.NET"})
        if (auto f = inDirectory(tablePath, dirLock); !f.empty())
            return "Paradox or another program is using its directory (" + fileName(f) + ")";
    return {};
}

} // namespace orvane::engine::paradox
