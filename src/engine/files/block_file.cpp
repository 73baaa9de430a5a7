// Blocks read and written at their offsets through the positioned reads and
// writes of file_io.
#include "engine/files/block_file.h"

#include <cstring>

#include "engine/error.h"

namespace orvane::engine::files {

// Maps block numbers to byte offsets and passes each transfer to file_io with the owned handle and
// path. Nothing about the file's length is cached: blockCount() works from the current size, and
// appendBlock() builds on it. Writing and syncing are separate calls, so the caller decides the
// order in which data and header reach the disk.
BlockFile::BlockFile(FileHandle fd, std::string path, std::uint32_t blockSize, std::uint64_t headerSize,
                     std::uint64_t firstBlockAt)
    : fd_(std::move(fd)), path_(std::move(path)), blockSize_(blockSize), headerSize_(headerSize),
      firstBlockAt_(firstBlockAt)
{
    // blockCount() and readBlocks() divide by the block size. The message uses path_ because the
    // parameter has been moved from.
    if (blockSize_ == 0) fail(ErrorCode::Internal, "The file " + quote(path_) + " was opened with a block size of 0.");
}

std::uint64_t BlockFile::blockCount() const
{
    std::uint64_t bytes = size();
    // The comparison keeps the unsigned subtraction from wrapping in a file shorter than its
    // header. With blocks of 10 bytes from offset 32, a size of 55 gives 23 / 10 = 2.
    return bytes > firstBlockAt_ ? (bytes - firstBlockAt_) / blockSize_ : 0;
}

std::size_t BlockFile::readHeader(void* buf, std::size_t size, std::uint64_t at) const
{
    return readAt(fd_.get(), path_, buf, size, at);
}

void BlockFile::writeHeader(const void* buf, std::size_t size, std::uint64_t at)
{
    // The range is checked before anything is written, so a refused write leaves the file as it
    // was.
    if (at + size > headerSize_)
        fail(ErrorCode::Internal, "A write to the header of " + quote(path_) + " ran past its " +
                                      std::to_string(headerSize_) + " bytes.");
    writeAt(fd_.get(), path_, buf, size, at);
}

std::size_t BlockFile::readBlock(std::uint64_t block, void* buf) const
{
    std::size_t got = readAt(fd_.get(), path_, buf, blockSize_, offsetOf(block));
    if (got < blockSize_) std::memset(static_cast<char*>(buf) + got, 0, blockSize_ - got);
    return got;
}

std::uint64_t BlockFile::readBlocks(std::uint64_t first, std::uint64_t count, void* buf) const
{
    // With 512-byte blocks, 1300 bytes read count as 2 blocks.
    return readAt(fd_.get(), path_, buf, static_cast<std::size_t>(count * blockSize_), offsetOf(first)) / blockSize_;
}

std::size_t BlockFile::readFrom(std::uint64_t block, void* buf, std::size_t size, std::uint64_t within) const
{
    return readAt(fd_.get(), path_, buf, size, offsetOf(block) + within);
}

void BlockFile::writeBlock(std::uint64_t block, const void* buf) { writeBlocks(block, 1, buf); }

void BlockFile::writeBlocks(std::uint64_t first, std::uint64_t count, const void* buf)
{
    writeAt(fd_.get(), path_, buf, static_cast<std::size_t>(count * blockSize_), offsetOf(first));
}

void BlockFile::writeFrom(std::uint64_t block, const void* buf, std::size_t size, std::uint64_t within)
{
    writeAt(fd_.get(), path_, buf, size, offsetOf(block) + within);
}

std::uint64_t BlockFile::appendBlock(const void* buf)
{
    // A block cut short at the end is not counted, so the new block overwrites it. The number
    // follows from the size at this moment, so callers must keep other appenders out until the
    // write is done.
    std::uint64_t block = blockCount();
    writeBlock(block, buf);
    return block;
}

void BlockFile::sync() { syncData(fd_.get(), path_); }

} // namespace orvane::engine::files
