// Temporary files for whole-table writes.
#include "engine/paradox/px_temp_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/error.h"

namespace orvane::engine::paradox {

TempFile::TempFile(const std::string& finalPath)
{
    const auto slash = finalPath.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : finalPath.substr(0, slash);
    const std::string stem = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    std::random_device rd;
    int fd = -1, err = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::string name = dir + "/.orvane-" + stem + "-" + std::to_string(rd()) + ".tmp";
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        err = errno;
        if (fd >= 0) name_ = name;
        else if (err != EEXIST) break;
    }
    if (fd < 0)
        fail(err == EACCES || err == EPERM || err == EROFS ? ErrorCode::PermissionDenied : ErrorCode::IoError,
             "Could not create a file in " + quote(dir) + ": " + std::strerror(err) + ".");
    fd_ = files::FileHandle(fd);
}

TempFile::~TempFile()
{
    if (!name_.empty()) ::unlink(name_.c_str());
}

void TempFile::copyModeOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    if (::fchown(fd_.get(), static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Not one of the user's groups: the new file keeps the user's own group.
    }
    if (::fchmod(fd_.get(), st.st_mode & 07777) != 0)
        fail(ErrorCode::IoError, "Could not set the permissions of " + quote(name_) + ": " + std::strerror(errno) + ".");
}

bool TempFile::linkAs(const std::string& path)
{
    if (::link(name_.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) return false;
        fail(ErrorCode::IoError, "Could not create " + quote(path) + ": " + std::strerror(errno) + ".");
    }
    return true;
}

void TempFile::replace(const std::string& path)
{
    if (::rename(name_.c_str(), path.c_str()) != 0)
        fail(ErrorCode::IoError, "Could not replace " + quote(path) + ": " + std::strerror(errno) + ".");
    name_.clear();
}

} // namespace orvane::engine::paradox
