// Whole reads and writes at an offset, file handles and advisory locks, with
// errors that name the file. Every file-based driver reads and writes through
// these.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace orvane::engine::files {

// Reads up to `size` bytes at `offset`; returns how many were read (fewer
// only at the end of the file). Throws Error(IoError) naming `path`.
std::size_t readAt(int fd, const std::string& path, void* buf, std::size_t size, std::uint64_t offset);
// Writes all `size` bytes in one call where the system allows, else in
// pieces. Throws Error(IoError) naming `path` (ENOSPC: the disk is full).
void writeAt(int fd, const std::string& path, const void* buf, std::size_t size, std::uint64_t offset);
std::uint64_t fileSize(int fd, const std::string& path);
void syncData(int fd, const std::string& path);
// Makes the names in `dir` durable: a file just created, linked or renamed
// there keeps its name after a crash. Throws Error(IoError) naming `dir`.
void syncDirectory(const std::string& dir);

// The one way by which writeAt and syncData reach the system, so that a test
// can stand in for the disk (record writes, lose those not yet synced, as a
// power cut does). The default passes them straight to pwrite and fdatasync.
class WriteSeam {
public:
    virtual ~WriteSeam() = default;
    virtual void write(int fd, const std::string& path, const void* buf, std::size_t size, std::uint64_t offset);
    virtual void sync(int fd, const std::string& path);
};
// Puts `seam` in place of the system's writes until it is given back
// (nullptr restores the default). Not thread-safe: tests set it while no
// other thread writes.
void setWriteSeam(WriteSeam* seam);

// An open file descriptor, closed with its owner.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    FileHandle& operator=(FileHandle&& o) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset();

private:
    int fd_ = -1;
};

// An advisory lock on a whole file (open-file-description locks, so that two
// row sets of one process exclude each other too); released by the destructor.
class FileLock {
public:
    FileLock(int fd, const std::string& path, bool exclusive);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

} // namespace orvane::engine::files
