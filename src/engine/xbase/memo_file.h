// Memo files: dBase III .dbt (512-byte blocks ended by 0x1A), dBase IV .dbt
// (block size in the header, blocks with a length) and FoxPro .fpt (block
// size and a block type in big-endian headers).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/xbase/dbf_format.h"
#include "engine/files/block_file.h"

namespace orvane::engine::xbase {

class MemoFile {
public:
    // Opens an existing memo file. Throws Error(MemoFileMissing) or
    // Error(DatabaseDamaged) naming `tableName` and the file.
    MemoFile(std::string path, MemoKind kind, bool writable, const std::string& tableName);

    // The bytes of a new, empty memo file for the table `stem`.
    static std::vector<std::uint8_t> emptyFile(MemoKind kind, std::string_view stem);

    struct Memo {
        std::vector<std::uint8_t> data;
        std::uint32_t type = 1;  // FoxPro block type: 0 picture, 1 text, 2 object
    };
    // The memo at `block`; nothing for block 0 or a block outside the file.
    std::optional<Memo> read(std::uint32_t block) const;
    // Writes a memo to new blocks past the last used one and returns the
    // first; an old memo is never written over (a torn write would leave
    // it neither old nor new). Callers hold the table's lock.
    std::uint32_t write(const std::vector<std::uint8_t>& data, std::uint32_t fptType);

    void sync() { blocks_->sync(); }
    // Forgets the bytes read ahead, so that the next read sees the file as
    // it is now (another program's changes). The table calls it whenever it
    // reads its own records afresh, and before it compares under its lock.
    void dropCache() const;
    MemoKind kind() const { return kind_; }
    const std::string& path() const { return path_; }

private:
    // The bytes of the file from `at` on, from the read-ahead piece: at
    // least a block's worth unless the file ends sooner (`toEnd`).
    struct Piece {
        const std::uint8_t* data;
        std::size_t size;
        bool toEnd;
    };
    Piece bytesAt(std::uint64_t at) const;
    std::uint32_t nextFreeBlock() const;

    // Bytes from the file's offset `at`, through the block layer.
    std::size_t readBytes(void* buf, std::size_t size, std::uint64_t at) const;

    std::string path_;
    MemoKind kind_;
    // Blocks numbered from the start of the file; the header is the first 512 bytes.
    std::unique_ptr<files::BlockFile> blocks_;
    std::uint32_t blockSize_ = 512;
    // Read ahead for reading memos in file order; bounded (64 KiB).
    mutable std::vector<std::uint8_t> cache_;
    mutable std::uint64_t cacheAt_ = 0;
    mutable bool cacheToEnd_ = false, cacheValid_ = false;
};

} // namespace orvane::engine::xbase
