// Positioned reads and writes, handles and locks of the drivers' files.
#include "engine/files/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/error.h"

namespace orvane::engine::files {
namespace {

// Transfers bytes at explicit offsets, leaving the descriptor's file position alone, and turns
// failed system calls into engine errors that name the file. Writes and data syncs pass through
// the current WriteSeam, which setWriteSeam() can replace; reads, size queries and directory syncs
// go straight to the system. FileHandle closes the descriptor it owns, while FileLock only borrows
// one.
[[noreturn]] void ioFailure(const char* what, const std::string& path, int err)
{
    if (err == ENOSPC)
        fail(ErrorCode::IoError, "Could not write " + quote(path) + ": the disk is full.");
    fail(ErrorCode::IoError, std::string("Could not ") + what + " " + quote(path) + ": " + std::strerror(err) + ".");
}

} // namespace

std::size_t readAt(int fd, const std::string& path, void* buf, std::size_t size, std::uint64_t offset)
{
    std::size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < size) {
        // pread() may deliver less than asked, so the loop continues from where it stopped.
        ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            ioFailure("read", path, errno);
        }
        // End of file is not an error; the caller sees it as a count below `size`.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

namespace {

WriteSeam& systemSeam()
{
    // Being local to the function, the object is constructed on first use, so currentSeam can
    // point to it during static initialization.
    static WriteSeam system;
    return system;
}

WriteSeam* currentSeam = &systemSeam();

} // namespace

// Null restores the system seam. The pointer is stored without taking ownership, so the seam must
// outlive its use.
void setWriteSeam(WriteSeam* seam) { currentSeam = seam ? seam : &systemSeam(); }

void writeAt(int fd, const std::string& path, const void* buf, std::size_t size, std::uint64_t offset)
{
    currentSeam->write(fd, path, buf, size, offset);
}

void WriteSeam::write(int fd, const std::string& path, const void* buf, std::size_t size, std::uint64_t offset)
{
    std::size_t done = 0;
    const auto* p = static_cast<const char*>(buf);
    while (done < size) {
        // A short write is continued with the remaining bytes. If a later round fails, the bytes
        // already written stay in the file.
        ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            ioFailure("write", path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

std::uint64_t fileSize(int fd, const std::string& path)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) ioFailure("examine", path, errno);
    return static_cast<std::uint64_t>(st.st_size);
}

void syncData(int fd, const std::string& path) { currentSeam->sync(fd, path); }

void WriteSeam::sync(int fd, const std::string& path)
{
    // fdatasync() flushes the data and the metadata needed to read it back, such as a changed
    // size, but may leave out timestamps.
    if (::fdatasync(fd) != 0) ioFailure("write", path, errno);
}

// Syncing a file does not by itself make its directory entry durable, so created, renamed or
// removed names need this call as well.
void syncDirectory(const std::string& dir)
{
    FileHandle fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) ioFailure("write", dir, errno);
    // Some file systems cannot flush a directory (EINVAL); their names are as durable as they get.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) ioFailure("write", dir, errno);
}

FileHandle::~FileHandle() { reset(); }

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept
{
    // Without this test, moving a handle onto itself would close its descriptor.
    if (this != &o) {
        reset();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

void FileHandle::reset()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Waits until the lock is granted. The lock belongs to the open file description, so two separate
// opens conflict even within one process, and `fd` must stay open for the life of this object.
FileLock::FileLock(int fd, const std::string& path, bool exclusive) : fd_(fd)
{
    // Zeroing the structure matters: open file description locks require l_pid to be 0.
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // A length of 0 reaches to the end of the file however far it grows, so appended bytes are
    // covered too.
    fl.l_len = 0;
    while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0) {
        if (errno == EINTR) continue;
        fail(ErrorCode::FileInUse, "Could not lock " + quote(path) + ": " + std::strerror(errno) + ".");
    }
}

FileLock::~FileLock()
{
    // Start and length stay 0, which releases the same whole-file range the constructor locked.
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    ::fcntl(fd_, F_OFD_SETLK, &fl);
}

} // namespace orvane::engine::files
