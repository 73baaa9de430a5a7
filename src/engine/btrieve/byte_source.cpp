// The file and memory sources of Btrieve bytes.
#include "engine/btrieve/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "engine/error.h"

namespace orvane::engine::btrieve {

FileSource::FileSource(std::string path) : path_(std::move(path))
{
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) fail(ErrorCode::FileNotFound, "Could not find the file " + quote(path_) + ".");
        if (errno == EACCES) fail(ErrorCode::PermissionDenied, "The file " + quote(path_) + " cannot be read: permission denied.");
        fail(ErrorCode::IoError, "The file " + quote(path_) + " cannot be opened: " + std::strerror(errno) + ".");
    }
    fd_ = files::FileHandle(fd);
    size_ = files::fileSize(fd, path_);
}

std::size_t FileSource::read(std::uint64_t offset, std::uint8_t* buf, std::size_t size)
{
    if (offset >= size_) return 0;
    return files::readAt(fd_.get(), path_, buf, size, offset);
}

std::size_t MemorySource::read(std::uint64_t offset, std::uint8_t* buf, std::size_t size)
{
    if (offset >= bytes_.size()) return 0;
    std::size_t n = std::min<std::uint64_t>(size, bytes_.size() - offset);
    std::memcpy(buf, bytes_.data() + offset, n);
    return n;
}

} // namespace orvane::engine::btrieve
