// The .MB file of a table with memo, binary, OLE or graphic fields: blobs
// in blocks of 4 KiB, either a block of their own (type 2) or a slot in a
// block shared by small blobs (type 3).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/files/file_io.h"
#include "engine/value.h"

namespace orvane::engine::paradox {

class BlobFile {
public:
    // `path` may name no file: then only blobs held whole in their records read.
    explicit BlobFile(std::string path);

    // The blob a record's field of `size` bytes points to; nothing for a
    // blank field. `graphic`: the 8 bytes graphics carry before their data
    // are skipped. Throws Error(DatabaseDamaged) naming the file for a
    // pointer that leads nowhere sensible, Error(MemoFileMissing) when the
    // blob lives in a .MB file that is not there.
    std::optional<Bytes> read(const std::uint8_t* field, int size, bool graphic);

    const std::string& path() const { return path_; }
    // The key of a protected table, whose blob file is enciphered too.
    void setKey(std::uint32_t key) { key_ = key; }

private:
    void open();
    [[noreturn]] void damaged(const std::string& what) const;
    // Reads `len` bytes at `offset`, deciphered when the table is protected.
    std::size_t readBytes(std::uint8_t* out, std::size_t len, std::uint64_t offset);

    std::string path_;
    files::FileHandle fd_;
    std::uint64_t size_ = 0;
    bool opened_ = false;
    std::uint32_t key_ = 0;
};

} // namespace orvane::engine::paradox
