// Reading and writing .PX files.
#include "engine/paradox/px_primary_index.h"

#include <fcntl.h>

#include "engine/error.h"
#include "engine/files/file_io.h"
#include "engine/paradox/px_bytes.h"
#include "engine/paradox/px_temp_file.h"

namespace orvane::engine::paradox {
namespace {

constexpr int indexBlockSize = 2048;

std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The entries of one index level packed into blocks numbered from `first`.
struct Level {
    std::vector<std::vector<IndexEntry>> blocks;
};

std::uint16_t flipped16(std::uint32_t v) { return static_cast<std::uint16_t>(v ^ 0x8000u); }

} // namespace

std::string recordKey(const PxHeader& table, const std::uint8_t* rec)
{
    int bytes = 0;
    for (int i = 0; i < table.keyFields; ++i) bytes += table.fields[static_cast<std::size_t>(i)].size;
    return std::string(reinterpret_cast<const char*>(rec), static_cast<std::size_t>(bytes));
}

void writePrimaryIndex(const std::string& pxPath, const PxHeader& table, const std::vector<IndexEntry>& leaves, bool sync)
{
    int keySize = 0;
    for (int i = 0; i < table.keyFields; ++i) keySize += table.fields[static_cast<std::size_t>(i)].size;
    const int entrySize = keySize + 6;
    const std::size_t perBlock = static_cast<std::size_t>((indexBlockSize - 6) / entrySize);

    // Level 1 points at data blocks; each level above at the blocks below it,
    // until one block (the root) holds a level whole.
    std::vector<std::vector<IndexEntry>> blocks;  // in file order, block n at index n-1
    std::vector<IndexEntry> level = leaves;
    int levels = 0;
    std::vector<std::pair<std::size_t, std::size_t>> levelRanges;  // first and end index in `blocks`
    do {
        ++levels;
        const std::size_t start = blocks.size();
        std::vector<IndexEntry> above;
        for (std::size_t i = 0; i < level.size() || (i == 0 && level.empty()); i += perBlock) {
            std::vector<IndexEntry> part(level.begin() + static_cast<std::ptrdiff_t>(std::min(i, level.size())),
                                         level.begin() + static_cast<std::ptrdiff_t>(std::min(i + perBlock, level.size())));
            IndexEntry up;
            up.block = static_cast<std::uint32_t>(blocks.size() + 1);
            for (const auto& e : part) up.count += e.count;
            if (!part.empty()) up.key = part.front().key;
            blocks.push_back(std::move(part));
            above.push_back(up);
            if (level.empty()) break;
        }
        levelRanges.emplace_back(start, blocks.size());
        level = std::move(above);
    } while (level.size() > 1);
    if (leaves.empty()) blocks.clear(), levelRanges.assign(1, {0, 0});  // an empty table's index has no blocks
    const std::uint32_t root = static_cast<std::uint32_t>(blocks.size());

    // The header: the fixed part, the key fields' descriptors, the file name.
    const int headerSize = 0x58 + 2 * table.keyFields + 4 + (table.versionByte >= 12 ? 261 : 79);
    std::vector<std::uint8_t> head(static_cast<std::size_t>(headerSize), 0);
    std::uint32_t entries = 0;
    for (const auto& b : blocks) entries += static_cast<std::uint32_t>(b.size());
    putLe16(head.data() + 0x00, static_cast<std::uint32_t>(entrySize));
    putLe16(head.data() + 0x02, static_cast<std::uint32_t>(headerSize));
    head[0x04] = filetype::PrimaryIndex;
    head[0x05] = indexBlockSize / 1024;
    putLe32(head.data() + 0x06, entries);
    putLe16(head.data() + 0x0A, static_cast<std::uint32_t>(blocks.size()));
    putLe16(head.data() + 0x0C, static_cast<std::uint32_t>(blocks.size()));
    putLe16(head.data() + 0x0E, blocks.empty() ? 0 : 1);
    putLe16(head.data() + 0x10, static_cast<std::uint32_t>(levelRanges.front().second));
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

    TempFile tmp(pxPath);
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
