// Reading and writing .PX files.
#include "engine/paradox/px_primary_index.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>

#include "engine/error.h"
#include "engine/files/file_io.h"
#include "engine/files/new_file.h"
#include "engine/paradox/px_bytes.h"

namespace orvane::engine::paradox {
namespace {

constexpr int indexBlockSize = 2048;

std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::uint16_t flipped16(std::uint32_t v) { return static_cast<std::uint16_t>(v ^ 0x8000u); }

} // namespace

std::string recordKey(const PxHeader& table, const std::uint8_t* rec)
{
    int bytes = 0;
    for (int i = 0; i < table.keyFields; ++i) bytes += table.fields[static_cast<std::size_t>(i)].size;
    return std::string(reinterpret_cast<const char*>(rec), static_cast<std::size_t>(bytes));
}

void writePrimaryIndex(const std::string& pxPath, const PxHeader& table, const std::vector<IndexEntry>& leaves, bool sync,
                       std::uint8_t fileType)
{
    int keySize = 0;
    for (int i = 0; i < table.keyFields; ++i) keySize += table.fields[static_cast<std::size_t>(i)].size;
    const int entrySize = keySize + 6;
    const std::size_t perBlock = static_cast<std::size_t>((indexBlockSize - 6) / entrySize);

    // Level 1 points at data blocks; each level above at the blocks below it,
    // until one block (the root) holds a level whole. Leaf blocks are filled
    // to three quarters, so that blocks split later find room in them.
    std::vector<std::vector<std::vector<IndexEntry>>> levelBlocks;  // bottom level first
    std::vector<IndexEntry> level = leaves;
    std::size_t fill = std::max<std::size_t>(1, perBlock * 3 / 4);
    while (!level.empty()) {
        std::vector<std::vector<IndexEntry>> parts;
        for (std::size_t i = 0; i < level.size(); i += fill)
            parts.emplace_back(level.begin() + static_cast<std::ptrdiff_t>(i),
                               level.begin() + static_cast<std::ptrdiff_t>(std::min(i + fill, level.size())));
        levelBlocks.push_back(parts);
        if (parts.size() == 1) break;
        std::vector<IndexEntry> above;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            IndexEntry up;
            up.key = parts[i].front().key;
            up.block = static_cast<std::uint32_t>(i);  // numbered below, once the layout is known
            for (const auto& e : parts[i]) up.count += e.count;
            above.push_back(up);
        }
        level = std::move(above);
        fill = perBlock;
    }
    const int levels = std::max<int>(1, static_cast<int>(levelBlocks.size()));
    // One chain through every block, the root first and the leaves last, as
    // Paradox chains them and pxlib expects: the root is block 1.
    std::vector<std::vector<IndexEntry>> blocks;
    std::vector<std::uint32_t> base(levelBlocks.size(), 0);
    for (std::size_t l = levelBlocks.size(); l-- > 0;) {
        base[l] = static_cast<std::uint32_t>(blocks.size() + 1);
        for (auto& part : levelBlocks[l]) blocks.push_back(part);
    }
    for (std::size_t l = levelBlocks.size(); l-- > 1;) {
        for (std::uint32_t b = base[l]; b < base[l] + levelBlocks[l].size(); ++b)
            for (auto& e : blocks[b - 1]) e.block += base[l - 1];
    }
    const std::uint32_t root = blocks.empty() ? 0 : 1;
    std::vector<std::pair<std::size_t, std::size_t>> levelRanges{{0, blocks.size()}};

    // The header: the fixed part, the key fields' descriptors, the file name.
    const int headerSize = 0x58 + 2 * table.keyFields + 4 + (table.versionByte >= 12 ? 261 : 79);
    std::vector<std::uint8_t> head(static_cast<std::size_t>(headerSize), 0);
    std::uint32_t entries = 0;
    for (const auto& b : blocks) entries += static_cast<std::uint32_t>(b.size());
    putLe16(head.data() + 0x00, static_cast<std::uint32_t>(entrySize));
    putLe16(head.data() + 0x02, static_cast<std::uint32_t>(headerSize));
    head[0x04] = fileType;
    head[0x05] = indexBlockSize / 1024;
    putLe32(head.data() + 0x06, entries);
    putLe16(head.data() + 0x0A, static_cast<std::uint32_t>(blocks.size()));
    putLe16(head.data() + 0x0C, static_cast<std::uint32_t>(blocks.size()));
    putLe16(head.data() + 0x0E, blocks.empty() ? 0 : 1);
    putLe16(head.data() + 0x10, static_cast<std::uint32_t>(blocks.size()));
    putLe16(head.data() + 0x1E, root);
    head[0x20] = static_cast<std::uint8_t>(levels);
    putLe16(head.data() + 0x21, static_cast<std::uint32_t>(table.keyFields));
    head[0x29] = table.sortOrder;
    head[0x39] = table.versionByte;
    putLe16(head.data() + 0x3A, static_cast<std::uint32_t>(blocks.size()));
    for (int i = 0; i < table.keyFields; ++i) {
        const auto& f = table.fields[static_cast<std::size_t>(i)];
        head[0x58 + 2 * static_cast<std::size_t>(i)] = f.type;
        head[0x58 + 2 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(f.type == ftype::Bcd ? f.decimals : f.size);
    }
    std::string name = fileNameOf(pxPath);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(name.size(), 78)),
              head.begin() + 0x58 + 2 * table.keyFields + 4);

    files::TempFile tmp(pxPath);
    files::writeAt(tmp.fd(), tmp.name(), head.data(), head.size(), 0);
    std::vector<std::uint8_t> block(indexBlockSize);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::fill(block.begin(), block.end(), 0);
        // Blocks of one level are chained in order; the chains of levels are apart.
        std::uint32_t next = 0, prev = 0;
        for (const auto& [first, end] : levelRanges)
            if (b >= first && b < end) {
                next = b + 1 < end ? static_cast<std::uint32_t>(b + 2) : 0;
                prev = b > first ? static_cast<std::uint32_t>(b) : 0;
            }
        putLe16(block.data() + 0, next);
        putLe16(block.data() + 2, prev);
        const auto& part = blocks[b];
        putLe16(block.data() + 4, static_cast<std::uint32_t>(static_cast<std::uint16_t>((static_cast<int>(part.size()) - 1) * entrySize)));
        std::size_t at = 6;
        for (const auto& e : part) {
            std::copy(e.key.begin(), e.key.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
            at += static_cast<std::size_t>(keySize);
            const std::uint16_t tail[3] = {flipped16(e.block), flipped16(std::min<std::uint32_t>(e.count, 0x7FFF)), flipped16(0)};
            for (auto v : tail) {
                block[at++] = static_cast<std::uint8_t>(v >> 8);
                block[at++] = static_cast<std::uint8_t>(v);
            }
        }
        files::writeAt(tmp.fd(), tmp.name(), block.data(), block.size(),
                       static_cast<std::uint64_t>(headerSize) + b * static_cast<std::uint64_t>(indexBlockSize));
    }
    if (sync) tmp.flush();
    tmp.replace(pxPath);
}

std::vector<IndexEntry> readPrimaryIndex(const std::string& pxPath)
{
    files::FileHandle fd(::open(pxPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) fail(ErrorCode::FileNotFound, "The primary index " + quote(pxPath) + " cannot be read.");
    PxHeader h = readHeader(fd.get(), pxPath);
    auto damaged = [&](const std::string& what) {
        fail(ErrorCode::DatabaseDamaged, "The primary index " + quote(pxPath) + " is damaged: " + what + ".");
    };
    std::uint8_t fixed[0x22];
    files::readAt(fd.get(), pxPath, fixed, sizeof fixed, 0);
    const std::uint32_t root = le16(fixed + 0x1E);
    const int levels = fixed[0x20];
    const int keySize = h.recordSize - 6;
    if (levels < 1 || levels > 8 || keySize <= 0) damaged("it names " + std::to_string(levels) + " levels");
    std::vector<std::uint8_t> block(static_cast<std::size_t>(h.blockSize));
    const std::uint64_t size = files::fileSize(fd.get(), pxPath);
    auto readBlock = [&](std::uint32_t n, std::vector<IndexEntry>& out) {
        const std::uint64_t off = static_cast<std::uint64_t>(h.headerSize) + static_cast<std::uint64_t>(n - 1) * h.blockSize;
        if (n == 0 || off + 6 > size) damaged("block " + std::to_string(n) + " lies past the end");
        files::readAt(fd.get(), pxPath, block.data(), block.size(), off);
        const int add = static_cast<std::int16_t>(le16(block.data() + 4));
        const int count = add < 0 ? 0 : add / h.recordSize + 1;
        if (6 + count * h.recordSize > h.blockSize) damaged("block " + std::to_string(n) + " claims too many entries");
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* e = block.data() + 6 + i * h.recordSize;
            IndexEntry x;
            x.key.assign(reinterpret_cast<const char*>(e), static_cast<std::size_t>(keySize));
            x.block = static_cast<std::uint32_t>(((e[keySize] << 8) | e[keySize + 1]) ^ 0x8000);
            x.count = static_cast<std::uint32_t>(((e[keySize + 2] << 8) | e[keySize + 3]) ^ 0x8000);
            out.push_back(std::move(x));
        }
    };
    std::vector<IndexEntry> level;
    if (root == 0 && h.fileBlocks == 0) return level;  // an empty table
    readBlock(root, level);
    for (int l = levels; l > 1; --l) {
        std::vector<IndexEntry> below;
        for (const auto& e : level) {
            if (below.size() > 1'000'000) damaged("its levels do not end");
            readBlock(e.block, below);
        }
        level = std::move(below);
    }
    return level;
}

} // namespace orvane::engine::paradox

namespace orvane::engine::paradox {
namespace {

struct Step {
    std::uint32_t block = 0;
    int index = 0;    // the entry followed
    int entries = 0;
    std::vector<std::uint8_t> bytes;
};

} // namespace

namespace {

// An index file opened for one look-up or change, with its fixed header.
struct OpenIndex {
    files::FileHandle fd;
    int entrySize = 0, headerSize = 0, blockSize = 0, keySize = 0, levels = 0;
    std::uint32_t root = 0;
    std::uint64_t size = 0;
    std::uint8_t fixed[0x58] = {};
    std::uint64_t offsetOf(std::uint32_t n) const
    {
        return static_cast<std::uint64_t>(headerSize) + static_cast<std::uint64_t>(n - 1) * static_cast<std::uint64_t>(blockSize);
    }
    std::uint8_t* entryAt(Step& s, int i) const { return s.bytes.data() + 6 + static_cast<std::size_t>(i) * entrySize; }
    std::uint32_t field(const std::uint8_t* e, int k) const
    {
        return static_cast<std::uint32_t>(((e[keySize + 2 * k] << 8) | e[keySize + 2 * k + 1]) ^ 0x8000);
    }
};

bool openIndex(const std::string& pxPath, int flags, std::size_t keySize, OpenIndex& x)
{
    x.fd = files::FileHandle(::open(pxPath.c_str(), flags | O_CLOEXEC));
    if (!x.fd.valid()) return false;
    if (files::readAt(x.fd.get(), pxPath, x.fixed, sizeof x.fixed, 0) < sizeof x.fixed) return false;
    x.entrySize = le16(x.fixed);
    x.headerSize = le16(x.fixed + 2);
    x.blockSize = x.fixed[5] * 1024;
    x.root = le16(x.fixed + 0x1E);
    x.levels = x.fixed[0x20];
    x.keySize = x.entrySize - 6;
    x.size = files::fileSize(x.fd.get(), pxPath);
    return (x.fixed[4] == filetype::PrimaryIndex || x.fixed[4] == filetype::SecondaryY) && x.keySize == static_cast<int>(keySize) && x.levels >= 1 &&
           x.levels <= 8 && x.root != 0 && x.blockSize > 0;
}

// Down from the root along the entries whose keys lead to `key`; the data
// block the leaf entry names, 0 when the index leads nowhere sensible.
std::uint32_t descend(const std::string& pxPath, OpenIndex& x, const std::string& key, std::vector<Step>& path)
{
    std::uint32_t n = x.root;
    for (int level = x.levels; level >= 1; --level) {
        if (n == 0 || x.offsetOf(n) + static_cast<std::uint64_t>(x.blockSize) > x.size || path.size() > 8) return 0;
        Step s;
        s.block = n;
        s.bytes.resize(static_cast<std::size_t>(x.blockSize));
        files::readAt(x.fd.get(), pxPath, s.bytes.data(), s.bytes.size(), x.offsetOf(n));
        const int add = static_cast<std::int16_t>(le16(s.bytes.data() + 4));
        s.entries = add < 0 ? 0 : add / x.entrySize + 1;
        if (s.entries == 0 || 6 + s.entries * x.entrySize > x.blockSize) return 0;
        s.index = 0;
        for (int i = 1; i < s.entries; ++i)
            if (std::memcmp(x.entryAt(s, i), key.data(), static_cast<std::size_t>(x.keySize)) <= 0) s.index = i;
        n = x.field(x.entryAt(s, s.index), 0);
        path.push_back(std::move(s));
    }
    return n;
}

} // namespace

std::uint32_t findInPrimaryIndex(const std::string& pxPath, const std::string& key)
{
    OpenIndex x;
    if (!openIndex(pxPath, O_RDONLY, key.size(), x)) return 0;
    std::vector<Step> path;
    return descend(pxPath, x, key, path);
}

bool changePrimaryIndex(const std::string& pxPath, const IndexChange& change)
{
    OpenIndex x;
    if (!openIndex(pxPath, O_RDWR, change.firstKey.size(), x)) return false;
    const int entrySize = x.entrySize;
    const int blockSize = x.blockSize;
    const int keySize = x.keySize;
    auto entryAt = [&](Step& s, int i) { return x.entryAt(s, i); };
    auto field = [&](const std::uint8_t* e, int k) { return x.field(e, k); };
    auto setField = [&](std::uint8_t* e, int k, std::uint32_t v) {
        const std::uint16_t v16 = static_cast<std::uint16_t>(v ^ 0x8000);
        e[keySize + 2 * k] = static_cast<std::uint8_t>(v16 >> 8);
        e[keySize + 2 * k + 1] = static_cast<std::uint8_t>(v16);
    };
    auto offsetOf = [&](std::uint32_t n) { return x.offsetOf(n); };
    const std::uint8_t* fixed = x.fixed;
    files::FileHandle& fd = x.fd;
    std::vector<Step> path;
    const std::uint32_t n = descend(pxPath, x, change.findKey, path);
    if (path.empty()) return false;
    Step& leaf = path.back();
    if (n != change.block) return false;
    int delta = 0;  // change of the records counted under the path
    int entriesDelta = 0;
    std::uint8_t* e = entryAt(leaf, leaf.index);
    const int before = static_cast<int>(field(e, 1));
    if (change.count == 0) {
        if (leaf.entries == 1) return false;  // the leaf block would empty
        std::memmove(e, e + entrySize, static_cast<std::size_t>((leaf.entries - leaf.index - 1) * entrySize));
        --leaf.entries;
        std::memset(entryAt(leaf, leaf.entries), 0, static_cast<std::size_t>(entrySize));
        entriesDelta = -1;
        delta = -before;
    } else {
        std::memcpy(e, change.firstKey.data(), static_cast<std::size_t>(keySize));
        setField(e, 1, static_cast<std::uint32_t>(change.count));
        delta = change.count - before;
        if (change.added != 0) {
            if (6 + (leaf.entries + 1) * entrySize > blockSize) return false;  // no room for one more
            std::uint8_t* next = e + entrySize;
            std::memmove(next + entrySize, next, static_cast<std::size_t>((leaf.entries - leaf.index - 1) * entrySize));
            std::memcpy(next, change.addedKey.data(), static_cast<std::size_t>(keySize));
            setField(next, 0, change.added);
            setField(next, 1, static_cast<std::uint32_t>(change.addedCount));
            setField(next, 2, 0);
            ++leaf.entries;
            entriesDelta = 1;
            delta += change.addedCount;
        }
    }
    putLe16(leaf.bytes.data() + 4, static_cast<std::uint32_t>(static_cast<std::uint16_t>((leaf.entries - 1) * entrySize)));
    // Above the leaf: the counts, and the first key where the block below now begins with another.
    for (std::size_t l = path.size() - 1; l-- > 0;) {
        Step& up = path[l];
        std::uint8_t* u = entryAt(up, up.index);
        setField(u, 1, static_cast<std::uint32_t>(std::max(0, static_cast<int>(field(u, 1)) + delta)));
        std::memcpy(u, entryAt(path[l + 1], 0), static_cast<std::size_t>(keySize));
    }
    // The leaf first: a parent that a crash leaves behind only miscounts.
    for (std::size_t l = path.size(); l-- > 0;)
        files::writeAt(fd.get(), pxPath, path[l].bytes.data(), path[l].bytes.size(), offsetOf(path[l].block));
    if (entriesDelta != 0) {
        std::uint8_t count[4];
        putLe32(count, le32(fixed + 6) + static_cast<std::uint32_t>(entriesDelta));
        files::writeAt(fd.get(), pxPath, count, 4, 6);
    }
    return true;
}

} // namespace orvane::engine::paradox
