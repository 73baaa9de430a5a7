// Keeping the original of a file before repair rewrites it (repair_original.h).
#include "engine/repair_original.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "engine/error.h"

namespace fs = std::filesystem;

namespace orvane::engine {
namespace {

std::string candidate(const fs::path& file, int n)
{
    fs::path name = file.stem();
    name += n == 1 ? ".before-repair" : ".before-repair-" + std::to_string(n);
    name += file.extension();
    return (file.parent_path() / name).string();
}

bool folderRefuses(int err) { return err == EACCES || err == EPERM || err == EROFS; }

} // namespace

std::string keepOriginal(const std::string& path)
{
    const fs::path file(path);
    for (int n = 1; n < 100000; ++n) {
        std::string name = candidate(file, n);
        if (::link(path.c_str(), name.c_str()) == 0) return name;
        const int err = errno;
        if (err == EEXIST) continue;  // an earlier original stays as it is
        if (folderRefuses(err) && ::access(file.parent_path().empty() ? "." : file.parent_path().c_str(), W_OK) != 0)
            return {};
        // No links here (EPERM on some file systems, EXDEV, ENOTSUP): a copy.
        std::error_code ec;
        if (fs::copy_file(file, name, fs::copy_options::none, ec)) return name;
        if (ec == std::errc::file_exists) continue;
        fs::remove(name, ec);
        fail(ErrorCode::IoError, "The original of " + quote(path) + " could not be kept as " + quote(name) +
                                     " before repairing it: " + std::strerror(err) + ".");
    }
    fail(ErrorCode::IoError, "The original of " + quote(path) + " could not be kept: too many earlier copies.");
}

void dropKeptOriginal(const std::string& kept) noexcept
{
    if (kept.empty()) return;
    std::error_code ec;
    fs::remove(kept, ec);
}

} // namespace orvane::engine
