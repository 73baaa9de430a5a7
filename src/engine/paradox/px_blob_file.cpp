// Reading blobs from .MB files.
#include "engine/paradox/px_blob_file.h"


#include <fcntl.h>

#include "engine/error.h"
#include "engine/paradox/px_bytes.h"
#include "engine/paradox/px_crypt.h"

namespace orvane::engine::paradox {
namespace {
constexpr std::uint64_t mbBlock = 4096;
}

BlobFile::BlobFile(std::string path) : path_(std::move(path)) {}

void BlobFile::damaged(const std::string& what) const
{
    fail(ErrorCode::DatabaseDamaged, "The blob file " + quote(path_) + " is damaged: " + what + ".");
}

void BlobFile::open()
{
    if (opened_) return;
    fd_ = files::FileHandle(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_.valid())
        fail(ErrorCode::MemoFileMissing, "The blob file " + quote(path_) + " of the table cannot be opened.");
    size_ = files::fileSize(fd_.get(), path_);
    opened_ = true;
}

std::size_t BlobFile::readBytes(std::uint8_t* out, std::size_t len, std::uint64_t offset)
{
    if (key_ == 0) return files::readAt(fd_.get(), path_, out, len, offset);
    return readDeciphered(fd_.get(), path_, out, len, 0, offset,
                          [&](std::uint8_t* chunk, std::uint64_t) { decryptBlobChunk(chunk, key_); });
}

std::optional<Bytes> BlobFile::read(const std::uint8_t* field, int size, bool graphic)
{
    const int leader = size - 10;
    const std::uint8_t* tail = field + leader;
    const std::uint32_t pointer = le32(tail);
    std::uint32_t length = le32(tail + 4);
    if (length == 0) return std::nullopt;
    if (length <= static_cast<std::uint32_t>(leader) && (pointer & 0xFFFFFF00u) == 0)
        return Bytes(field, field + length);
    const std::uint64_t offset = pointer & 0xFFFFFF00u;
    const unsigned index = pointer & 0xFF;
    if (offset == 0) return std::nullopt;
    open();
    if (offset % mbBlock != 0 || offset + mbBlock > size_ + (mbBlock - 1)) damaged("a blob pointer leads past the end");
    std::uint8_t head[12] = {};
    if (readBytes(head, sizeof head, offset) < 3) damaged("a blob block is cut short");
    std::uint64_t start = 0;
    std::uint64_t count = length;
    if (head[0] == 2) {
        if (index != 0xFF) damaged("a blob pointer names a slot of a single-blob block");
        if (le32(head + 3) != length) damaged("a blob's length differs from its record's");
        start = offset + 9;
        if (graphic) {
            start += 8;
            count -= 8;
        }
    } else if (head[0] == 3) {
        if (index > 63) damaged("a blob pointer names slot " + std::to_string(index));
        std::uint8_t slot[5];
        if (readBytes(slot, 5, offset + 12 + index * 5) < 5) damaged("a blob slot is cut short");
        const std::uint64_t stored = slot[1] == 0 ? 0 : (static_cast<std::uint64_t>(slot[1]) - 1) * 16 + slot[4];
        if (stored != length) damaged("a blob's length differs from its record's");
        start = offset + static_cast<std::uint64_t>(slot[0]) * 16;
        if (graphic && count > 8) {
            start += 8;
            count -= 8;
        }
    } else {
        damaged("a blob pointer leads to a block of type " + std::to_string(head[0]));
    }
    if (start + count > size_) damaged("a blob runs past the end of the file");
    Bytes out(count);
    if (readBytes(out.data(), count, start) < count) damaged("a blob runs past the end of the file");
    return out;
}

} // namespace orvane::engine::paradox
