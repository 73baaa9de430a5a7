// Reading and writing memo blocks. New memos go past the last used block and
// the header's next-free pointer is moved after the data is on disk, so an
// interrupted write leaves at worst an unused block.
#include "engine/xbase/memo_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "engine/error.h"

namespace orvane::engine::xbase {
namespace {

constexpr std::size_t headerSize = 512;
constexpr std::uint32_t maxMemoSize = 256u << 20;  // no memo of a real file is larger; a damaged length is refused
constexpr std::size_t firstReadSize = 512;         // one dBase block; eight FoxPro blocks of 64 bytes
constexpr std::size_t readAheadSize = 64 * 1024;   // memos read in file order come in pieces of this size

} // namespace

MemoFile::MemoFile(std::string path, MemoKind kind, bool writable, const std::string& tableName)
    : path_(std::move(path)), kind_(kind)
{
    int fd = ::open(path_.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0 && writable && (errno == EACCES || errno == EROFS)) fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(ErrorCode::MemoFileMissing, "The table " + quote(tableName) + " cannot be opened: its memo file " +
                                             quote(path_) + " cannot be read (" + std::strerror(errno) + ").");
    files::FileHandle handle(fd);
    std::uint8_t h[headerSize] = {};
    std::size_t got = files::readAt(handle.get(), path_, h, sizeof h, 0);
    auto damaged = [&](const std::string& why) {
        fail(ErrorCode::DatabaseDamaged, "The table " + quote(tableName) + " cannot be opened: its memo file " +
                                             quote(path_) + " is damaged (" + why + ").");
    };
    if (got < 24) damaged("it is shorter than its header");
    switch (kind_) {
    case MemoKind::Dbt3: blockSize_ = 512; break;
    case MemoKind::Dbt4: {
        std::uint32_t bs = le16(&h[20]);
        blockSize_ = (bs == 0) ? 512 : bs;
        if (blockSize_ % 512 != 0 && blockSize_ != 64) damaged("its block size " + std::to_string(bs) + " is not valid");
        break;
    }
    case MemoKind::Fpt: {
        std::uint32_t bs = be16(&h[6]);
        if (bs == 0) damaged("its block size is zero");
        blockSize_ = bs;
        break;
    }
    case MemoKind::None: break;
    }
    blocks_ = std::make_unique<files::BlockFile>(std::move(handle), path_, blockSize_, headerSize, 0);
}

std::size_t MemoFile::readBytes(void* buf, std::size_t size, std::uint64_t at) const
{
    return blocks_->readFrom(at / blockSize_, buf, size, at % blockSize_);
}

std::vector<std::uint8_t> MemoFile::emptyFile(MemoKind kind, std::string_view stem)
{
    std::vector<std::uint8_t> h(headerSize, 0);
    switch (kind) {
    case MemoKind::Dbt3:
        putLe32(&h[0], 1);
        h[16] = 0x03;
        break;
    case MemoKind::Dbt4: {
        putLe32(&h[0], 1);
        std::string name;
        for (char c : stem.substr(0, 8)) name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        std::memcpy(&h[8], name.data(), name.size());
        h[18] = 0x02;
        h[19] = 0x01;
        putLe16(&h[20], 512);
        break;
    }
    case MemoKind::Fpt:
        putBe32(&h[0], headerSize / 64);
        putBe16(&h[6], 64);
        break;
    case MemoKind::None: break;
    }
    return h;
}

MemoFile::Piece MemoFile::bytesAt(std::uint64_t at) const
{
    const std::uint64_t cacheEnd = cacheAt_ + cache_.size();
    if (cacheValid_ && at >= cacheAt_ && (at + firstReadSize <= cacheEnd || (cacheToEnd_ && at < cacheEnd)))
        return {cache_.data() + (at - cacheAt_), static_cast<std::size_t>(cacheEnd - at), cacheToEnd_};
    // Memos read in file order (an export) are read ahead in large pieces;
    // a memo far from the last one gets a block's worth.
    bool onward = !cache_.empty() && at >= cacheAt_ && at <= cacheEnd + readAheadSize;
    std::size_t want = onward ? readAheadSize : firstReadSize;
    cache_.resize(want);
    std::size_t got = readBytes(cache_.data(), want, at);
    cache_.resize(got);
    cacheAt_ = at;
    cacheToEnd_ = got < want;
    cacheValid_ = true;
    return {cache_.data(), got, cacheToEnd_};
}

void MemoFile::dropCache() const { cacheValid_ = false; }

std::optional<MemoFile::Memo> MemoFile::read(std::uint32_t block) const
{
    if (block == 0) return std::nullopt;
    std::uint64_t at = static_cast<std::uint64_t>(block) * blockSize_;
    Memo m;
    // One read brings the block header and, for most memos, all of the text.
    Piece piece = bytesAt(at);
    const std::uint8_t* first = piece.data;
    std::size_t got = piece.size;
    if (got == 0) return std::nullopt;  // a block past the end of the file
    bool lengthHeader = (kind_ == MemoKind::Fpt) ||
                        (kind_ == MemoKind::Dbt4 && got >= 8 && first[0] == 0xFF && first[1] == 0xFF && first[2] == 0x08);
    if (lengthHeader) {
        if (got < 8) return std::nullopt;
        std::uint32_t length = kind_ == MemoKind::Fpt ? be32(first + 4) : le32(first + 4);
        if (kind_ == MemoKind::Fpt) {
            m.type = be32(first);
        } else {
            length = length >= 8 ? length - 8 : 0;
        }
        if (length <= got - 8) {
            m.data.assign(first + 8, first + 8 + length);
            return m;
        }
        if (length > (1u << 20)) {
            // A large length is checked against the file, so a damaged one allocates nothing absurd.
            std::uint64_t size = blocks_->size();
            length = static_cast<std::uint32_t>(std::min<std::uint64_t>({length, size > at + 8 ? size - at - 8 : 0, maxMemoSize}));
        }
        m.data.resize(length);
        std::size_t have = std::min<std::size_t>(length, got - 8);
        if (have > 0) std::memcpy(m.data.data(), first + 8, have);  // a length cut to 0 by the file's end has no data
        m.data.resize(have + readBytes(m.data.data() + have, length - have, at + 8 + have));
        return m;
    }
    // dBase III: the text runs to the first end-of-file mark.
    const std::uint8_t* end = std::find(first, first + got, 0x1A);
    m.data.assign(first, end);
    if (end != first + got || piece.toEnd) return m;
    at += got;
    std::vector<std::uint8_t> chunk(std::max<std::size_t>(blockSize_, firstReadSize));
    while (m.data.size() < maxMemoSize) {
        std::size_t n = readBytes(chunk.data(), chunk.size(), at);
        if (n == 0) break;
        auto stop = std::find(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n), 0x1A);
        m.data.insert(m.data.end(), chunk.begin(), stop);
        if (stop != chunk.begin() + static_cast<std::ptrdiff_t>(n)) break;
        at += n;
    }
    return m;
}

std::uint32_t MemoFile::nextFreeBlock() const
{
    std::uint8_t h[4] = {};
    blocks_->readHeader(h, 4);
    std::uint32_t stated = kind_ == MemoKind::Fpt ? be32(h) : le32(h);
    std::uint64_t size = blocks_->size();
    auto bySize = static_cast<std::uint32_t>((std::max<std::uint64_t>(size, headerSize) + blockSize_ - 1) / blockSize_);
    // Never below the end of the file: a header that lags behind would hand out used blocks.
    return std::max(stated, bySize);
}

std::uint32_t MemoFile::write(const std::vector<std::uint8_t>& data, std::uint32_t fptType)
{
    dropCache();  // what is on disk now decides where the memo goes
    std::vector<std::uint8_t> bytes;
    switch (kind_) {
    case MemoKind::Dbt3:
        bytes = data;
        bytes.push_back(0x1A);
        bytes.push_back(0x1A);
        break;
    case MemoKind::Dbt4:
        bytes.assign(8, 0);
        bytes[0] = 0xFF;
        bytes[1] = 0xFF;
        bytes[2] = 0x08;
        putLe32(&bytes[4], static_cast<std::uint32_t>(data.size() + 8));
        bytes.insert(bytes.end(), data.begin(), data.end());
        break;
    case MemoKind::Fpt:
        bytes.assign(8, 0);
        putBe32(&bytes[0], fptType);
        putBe32(&bytes[4], static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        break;
    case MemoKind::None: fail(ErrorCode::Internal, "No memo file to write to.");
    }
    // Always to blocks of its own, never over the old memo: a write torn by a
    // power cut then leaves the old memo whole, and the record points to
    // the new one only once it is written. The old blocks are left unused,
    // as dBase leaves them when a memo grows.
    auto needed = static_cast<std::uint32_t>((bytes.size() + blockSize_ - 1) / blockSize_);
    dropCache();  // the read-ahead must not outlive this write
    std::uint32_t block = nextFreeBlock();
    bytes.resize(static_cast<std::size_t>(needed) * blockSize_, 0);
    blocks_->writeBlocks(block, needed, bytes.data());
    std::uint8_t h[4];
    if (kind_ == MemoKind::Fpt) {
        putBe32(h, block + needed);
    } else {
        putLe32(h, block + needed);
    }
    // The next-free mark only reserves space: the record that points at
    // the memo is written after the memo is synced (see the table's append).
    blocks_->writeHeader(h, 4);
    return block;
}

} // namespace orvane::engine::xbase
