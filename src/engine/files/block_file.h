// A file of fixed-size blocks after a header area: the shape of xBase tables
// (records after the table header), memo files (blocks numbered from the
// start of the file, the header in the first of them) and the page files of
// the other file-based drivers. Reads, writes and syncs go through
// file_io.h, so that every driver's writes pass one place.
//
// The write order that keeps a file readable after a crash, which every
// driver on this layer follows:
//   1. Blocks are written where nothing reachable points yet (appended, or
//      free space), or rewritten in place where one write is all a change
//      needs.
//   2. sync(): the new blocks are on disk.
//   3. Only then the header field (count, pointer, next-free mark) that makes
//      them reachable is written with writeHeader(); a sync after it makes
//      the change durable, but the file is readable without it.
// A crash between 1 and 3 leaves blocks that nothing points to: unused
// space, never a pointer to bytes that are not there. A header that only
// reserves space (a next-free mark) may run ahead of the data or lag behind
// it, so readers also consult the file's size (blockCount()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/files/file_io.h"

namespace orvane::engine::files {

class BlockFile {
public:
    // Block n lives at `firstBlockAt` + n * `blockSize`; the header area is
    // the file's first `headerSize` bytes. `firstBlockAt` is usually the
    // header size; memo files number their blocks from the file's start (0).
    BlockFile(FileHandle fd, std::string path, std::uint32_t blockSize, std::uint64_t headerSize,
              std::uint64_t firstBlockAt);
    BlockFile(FileHandle fd, std::string path, std::uint32_t blockSize, std::uint64_t headerSize)
        : BlockFile(std::move(fd), std::move(path), blockSize, headerSize, headerSize) {}

    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }
    std::uint32_t blockSize() const { return blockSize_; }
    std::uint64_t headerSize() const { return headerSize_; }
    std::uint64_t offsetOf(std::uint64_t block) const { return firstBlockAt_ + block * blockSize_; }

    // Whole blocks the file holds now (a block cut short at the end is not
    // counted); another process may change it, so it is read each time.
    std::uint64_t blockCount() const;
    std::uint64_t size() const { return fileSize(fd_.get(), path_); }

    // The header area from `at`; returns the bytes read, fewer when the file
    // is shorter than that. writeHeader writes within the header area only.
    std::size_t readHeader(void* buf, std::size_t size, std::uint64_t at = 0) const;
    void writeHeader(const void* buf, std::size_t size, std::uint64_t at = 0);

    // Block `block` into `buf` (blockSize bytes). Returns how many bytes the
    // file held: blockSize for a whole block, fewer for a block cut short at
    // the end, 0 past the end; the rest of `buf` is zeroed.
    std::size_t readBlock(std::uint64_t block, void* buf) const;
    // `count` blocks from `first`; returns how many whole blocks were read
    // (the bytes of a block cut short are in `buf` but not counted).
    std::uint64_t readBlocks(std::uint64_t first, std::uint64_t count, void* buf) const;
    // `size` bytes from `within` in `block`, which may run over into the
    // blocks after it; fewer at the end of the file.
    std::size_t readFrom(std::uint64_t block, void* buf, std::size_t size, std::uint64_t within = 0) const;

    void writeBlock(std::uint64_t block, const void* buf);
    void writeBlocks(std::uint64_t first, std::uint64_t count, const void* buf);
    // `size` bytes from `within` in `block`: a part of it (a flag byte), or
    // more than a block (a record with the end-of-file mark after it).
    void writeFrom(std::uint64_t block, const void* buf, std::size_t size, std::uint64_t within = 0);
    // Writes `buf` as the block after the last whole one and returns its
    // number. Nothing points at it until the caller writes the header.
    std::uint64_t appendBlock(const void* buf);

    // Everything written so far is on disk (step 2 of the write order).
    void sync();

private:
    FileHandle fd_;
    std::string path_;
    std::uint32_t blockSize_;
    std::uint64_t headerSize_, firstBlockAt_;
};

} // namespace orvane::engine::files
