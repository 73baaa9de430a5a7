// Temporary files and their naming, for files that must appear whole.
#include "engine/files/new_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/files/directory.h"

namespace orvane::engine::files {
namespace {

// A name no file in the directory is likely to have: six random letters and digits.
std::string randomSuffix()
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<std::uint64_t> counter{0};
        std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                             (static_cast<std::uint64_t>(::getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ull);
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(seed);
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string s;
    for (auto b : bytes) s += alphabet[b % (sizeof alphabet - 1)];
    return s;
}

} // namespace

TempFile::TempFile(const std::string& path) : pattern_(parentDir(path) + "/.orvane-" + fileStem(path) + "-")
{
    int fd = -1, err = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::string name = pattern_ + randomSuffix();
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        err = errno;
        if (fd >= 0) {
            name_ = name;
        } else if (err != EEXIST) {
            break;
        }
    }
    if (fd < 0)
        fail(err == EACCES || err == EPERM || err == EROFS ? ErrorCode::PermissionDenied : ErrorCode::IoError,
             "Could not create a file in " + quote(parentDir(path)) + ": " + std::strerror(err) + ".");
    fd_ = FileHandle(fd);
}

TempFile::~TempFile()
{
    if (!name_.empty()) ::unlink(name_.c_str());
}

void TempFile::copyModeOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    // Changing the owner needs privileges; the group may be changed to any of the user's groups.
    if (::fchown(fd_.get(), st.st_uid, st.st_gid) != 0 && ::fchown(fd_.get(), static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Neither is allowed: the new file keeps the user's own owner and group.
    }
    // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
    if (::fchmod(fd_.get(), st.st_mode & 07777) != 0)
        fail(ErrorCode::IoError, "Could not set the permissions of " + quote(name_) + ": " + std::strerror(errno) + ".");
}

bool TempFile::linkAs(const std::string& path)
{
    if (::link(name_.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) return false;
        fail(ErrorCode::IoError, "Could not create " + quote(path) + ": " + std::strerror(errno) + ".");
    }
    try {
        syncDirectory(parentDir(path));
    } catch (const Error&) {
        ::unlink(path.c_str());  // a name that may not last is taken back: the file appears whole or not at all
        throw;
    }
    return true;
}

void TempFile::replace(const std::string& path)
{
    if (::rename(name_.c_str(), path.c_str()) != 0)
        fail(ErrorCode::IoError, "Could not replace " + quote(path) + ": " + std::strerror(errno) + ".");
    name_.clear();
    syncDirectory(parentDir(path));
}

void writeNewFile(const std::string& path, const std::vector<std::uint8_t>& data, ErrorCode existsError,
                  const std::string& existsText)
{
    TempFile tmp(path);
    writeAt(tmp.fd(), tmp.name(), data.data(), data.size(), 0);
    tmp.flush();
    if (!tmp.linkAs(path)) fail(existsError, existsText);
}

void replaceFile(const std::string& path, const std::vector<std::uint8_t>& data)
{
    TempFile tmp(path);
    if (FileHandle old(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); old.valid()) tmp.copyModeOf(old.get());
    writeAt(tmp.fd(), tmp.name(), data.data(), data.size(), 0);
    tmp.flush();
    tmp.replace(path);
}

} // namespace orvane::engine::files
