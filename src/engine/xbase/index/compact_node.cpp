// FoxPro index nodes as bytes: see compact_node.h.
#include "engine/xbase/index/compact_node.h"

#include <algorithm>
#include <cstring>

#include "engine/error.h"
#include "engine/xbase/dbf_format.h"

namespace orvane::engine::xbase::index {
namespace {

[[noreturn]] void damaged(const std::string& path, std::uint32_t offset, const char* what)
{
    throw Error(ErrorCode::DatabaseDamaged,
                "The index file " + path + " is damaged: the node at offset " + std::to_string(offset) + " " + what);
}

constexpr std::size_t leafHeader = 24, interiorHeader = 12;

// Bytes a leaf entry leaves off at its end, and the bytes it shares with
// the key before it (never reaching into those it leaves off). Counted a
// word at a time: every insert measures its whole leaf this way.
void compression(const std::string& key, const std::string* previous, char pad, int& dup, int& trail)
{
    const char* k = key.data();
    std::size_t end = key.size();
    std::uint64_t pads;
    std::memset(&pads, pad, sizeof pads);
    for (std::uint64_t w; end >= 8 && (std::memcpy(&w, k + end - 8, 8), w == pads);) end -= 8;
    while (end > 0 && k[end - 1] == pad) --end;
    trail = static_cast<int>(key.size() - end);
    std::size_t same = 0;
    if (previous) {
        const char* p = previous->data();
        const std::size_t limit = std::min(end, previous->size());
        for (std::uint64_t a, b; same + 8 <= limit && (std::memcpy(&a, k + same, 8), std::memcpy(&b, p + same, 8), a == b);)
            same += 8;
        while (same < limit && k[same] == p[same]) ++same;
    }
    dup = static_cast<int>(same);
}

} // namespace

int foxBitsFor(std::uint64_t n)
{
    int bits = 0;
    while (n) {
        ++bits;
        n >>= 1;
    }
    return bits;
}

std::size_t FoxNodeCodec::interiorCapacity() const
{
    const std::size_t per = static_cast<std::size_t>(keyLength_) + (compact_ ? 8 : 4);
    return (foxNodeBytes - interiorHeader) / per;
}

int FoxNodeCodec::infoBytesFor(const FoxNode& node, int& recordBits) const
{
    std::uint32_t maxRecord = 0;
    for (const auto& e : node.entries) maxRecord = std::max(maxRecord, e.record);
    return infoBytesForRecord(maxRecord, recordBits);
}

int FoxNodeCodec::infoBytesForRecord(std::uint32_t maxRecord, int& recordBits) const
{
    const int countBits = foxBitsFor(static_cast<std::uint64_t>(keyLength_));
    const int needed = std::max(foxBitsFor(maxRecord), 1) + 2 * countBits;
    const int bytes = std::max((needed + 7) / 8, 1);
    recordBits = std::min(bytes * 8 - 2 * countBits, 32);
    return bytes;
}

std::size_t FoxNodeCodec::leafBytes(const FoxNode& node, int infoBytes) const
{
    std::size_t total = leafHeader;
    const std::string* previous = nullptr;
    for (const auto& e : node.entries) {
        int dup = 0, trail = 0;
        compression(e.key, previous, pad_, dup, trail);
        total += static_cast<std::size_t>(infoBytes) + e.key.size() - static_cast<std::size_t>(dup + trail);
        previous = &e.key;
    }
    return total;
}

bool FoxNodeCodec::fits(const FoxNode& node) const
{
    if (!compact_ || !node.leaf()) {
        const std::size_t per = static_cast<std::size_t>(keyLength_) + (compact_ ? 8 : 4);
        return interiorHeader + node.entries.size() * per <= foxNodeBytes;
    }
    int recordBits = 0;
    const int infoBytes = infoBytesFor(node, recordBits);
    return infoBytes <= 8 && leafBytes(node, infoBytes) <= foxNodeBytes;
}

bool FoxNodeCodec::fitsAfterInsert(FoxNode& node, std::size_t i) const
{
    if (!compact_ || !node.leaf()) return fits(node);
    auto packed = [&](std::size_t j, const std::string* previous) {
        int dup = 0, trail = 0;
        compression(node.entries[j].key, previous, pad_, dup, trail);
        return static_cast<long>(node.entries[j].key.size()) - dup - trail;
    };
    auto keyBefore = [&](std::size_t j) { return j > 0 ? &node.entries[j - 1].key : nullptr; };
    if (node.packedKnown) {
        // The new entry, and the one after it, which now follows the new one.
        long bytes = static_cast<long>(node.packedKeyBytes) + packed(i, keyBefore(i));
        if (i + 1 < node.entries.size()) bytes += packed(i + 1, &node.entries[i].key) - packed(i + 1, keyBefore(i));
        node.packedKeyBytes = static_cast<std::size_t>(bytes);
        node.maxRecord = std::max(node.maxRecord, node.entries[i].record);
    } else {
        node.packedKeyBytes = 0;
        node.maxRecord = 0;
        for (std::size_t j = 0; j < node.entries.size(); ++j) {
            node.packedKeyBytes += static_cast<std::size_t>(packed(j, keyBefore(j)));
            node.maxRecord = std::max(node.maxRecord, node.entries[j].record);
        }
        node.packedKnown = true;
    }
    int recordBits = 0;
    const int infoBytes = infoBytesForRecord(node.maxRecord, recordBits);
    return infoBytes <= 8 &&
           leafHeader + node.entries.size() * static_cast<std::size_t>(infoBytes) + node.packedKeyBytes <= foxNodeBytes;
}

void FoxNodeCodec::encode(const FoxNode& node, std::uint8_t* page) const
{
    std::memset(page, 0, foxNodeBytes);
    putLe16(page, node.attributes);
    putLe16(page + 2, static_cast<std::uint32_t>(node.entries.size()));
    putLe32(page + 4, node.left);
    putLe32(page + 8, node.right);
    const auto kl = static_cast<std::size_t>(keyLength_);
    auto tooFull = [] {
        throw Error(ErrorCode::Internal, "A FoxPro index node holds more than its 512 bytes can; nothing of it was written.");
    };
    if (!compact_ || !node.leaf()) {
        if (!fits(node)) tooFull();
        std::size_t at = interiorHeader;
        for (const auto& e : node.entries) {
            std::memcpy(page + at, e.key.data(), std::min(kl, e.key.size()));
            if (e.key.size() < kl) std::memset(page + at + e.key.size(), static_cast<unsigned char>(pad_), kl - e.key.size());
            at += kl;
            if (compact_) {
                putBe32(page + at, e.record);
                putBe32(page + at + 4, e.child);
                at += 8;
            } else {
                putBe32(page + at, node.leaf() ? e.record : e.child);
                at += 4;
            }
        }
        return;
    }
    int recordBits = 0;
    const int infoBytes = infoBytesFor(node, recordBits);
    const int countBits = foxBitsFor(static_cast<std::uint64_t>(keyLength_));
    const std::uint64_t countMask = (std::uint64_t(1) << countBits) - 1;
    const std::uint64_t recordMask = (std::uint64_t(1) << recordBits) - 1;
    if (infoBytes > 8) tooFull();
    // A record mask wider than 32 bits is kept to its low 32 (no record number is wider).
    putLe32(page + 14, static_cast<std::uint32_t>(std::min<std::uint64_t>(recordMask, 0xFFFFFFFF)));
    page[18] = static_cast<std::uint8_t>(countMask);
    page[19] = static_cast<std::uint8_t>(countMask);
    page[20] = static_cast<std::uint8_t>(recordBits);
    page[21] = static_cast<std::uint8_t>(countBits);
    page[22] = static_cast<std::uint8_t>(countBits);
    page[23] = static_cast<std::uint8_t>(infoBytes);
    std::size_t info = leafHeader, keyEnd = foxNodeBytes;
    const std::string* previous = nullptr;
    for (const auto& e : node.entries) {
        int dup = 0, trail = 0;
        compression(e.key, previous, pad_, dup, trail);
        const std::size_t fresh = e.key.size() - static_cast<std::size_t>(dup + trail);
        // Checked before anything goes into the page: the entries end where the keys begin.
        if (info + static_cast<std::size_t>(infoBytes) + fresh > keyEnd) tooFull();
        std::uint64_t v = (static_cast<std::uint64_t>(trail) << (recordBits + countBits)) |
                          (static_cast<std::uint64_t>(dup) << recordBits) | (e.record & recordMask);
        for (int b = 0; b < infoBytes; ++b) page[info + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(v >> (8 * b));
        info += static_cast<std::size_t>(infoBytes);
        keyEnd -= fresh;
        std::memcpy(page + keyEnd, e.key.data() + dup, fresh);
        previous = &e.key;
    }
    putLe16(page + 12, static_cast<std::uint32_t>(keyEnd - info));  // the free bytes between
}

FoxNode FoxNodeCodec::decode(const std::uint8_t* page, std::uint32_t offset, const std::string& path) const
{
    FoxNode node;
    node.offset = offset;
    node.attributes = le16(page);
    node.left = le32(page + 4);
    node.right = le32(page + 8);
    const std::size_t count = le16(page + 2);
    const auto kl = static_cast<std::size_t>(keyLength_);
    if (node.attributes == 0xFFFF || (node.attributes & 0xFF) == 0xFF) damaged(path, offset, "is a free node in use");
    if (!compact_ || !node.leaf()) {
        const std::size_t per = kl + (compact_ ? 8 : 4);
        if (interiorHeader + count * per > foxNodeBytes) damaged(path, offset, "holds more keys than fit");
        std::size_t at = interiorHeader;
        node.entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            FoxEntry e;
            e.key.assign(reinterpret_cast<const char*>(page + at), kl);
            at += kl;
            if (compact_) {
                e.record = be32(page + at);
                e.child = be32(page + at + 4);
                at += 8;
            } else if (node.leaf()) {
                e.record = be32(page + at);
                at += 4;
            } else {
                e.record = foxRecordUnknown;
                e.child = be32(page + at);
                at += 4;
            }
            node.entries.push_back(std::move(e));
        }
        return node;
    }
    const std::uint32_t recordMask = le32(page + 14);
    const int dupMask = page[18], trailMask = page[19];
    const int recordBits = page[20], dupBits = page[21], trailBits = page[22];
    const int infoBytes = page[23];
    if (infoBytes < 1 || infoBytes > 8 || recordBits + dupBits + trailBits > infoBytes * 8 || recordBits > 32 ||
        dupBits > 8 || trailBits > 8)
        damaged(path, offset, "has unreadable bit counts");
    if (leafHeader + count * static_cast<std::size_t>(infoBytes) > foxNodeBytes) damaged(path, offset, "holds more keys than fit");
    std::string previous(kl, pad_);
    std::size_t keyEnd = foxNodeBytes;
    const std::size_t infoEnd = leafHeader + count * static_cast<std::size_t>(infoBytes);
    node.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = page + leafHeader + i * static_cast<std::size_t>(infoBytes);
        std::uint64_t v = 0;
        for (int b = infoBytes - 1; b >= 0; --b) v = (v << 8) | p[b];
        const auto dup = static_cast<std::size_t>((v >> recordBits) & static_cast<std::uint64_t>(dupMask));
        const auto trail = static_cast<std::size_t>((v >> (recordBits + dupBits)) & static_cast<std::uint64_t>(trailMask));
        if (dup + trail > kl) damaged(path, offset, "has a key longer than the key length");
        const std::size_t fresh = kl - dup - trail;
        if (keyEnd < infoEnd + fresh) damaged(path, offset, "has keys overlapping their entries");
        keyEnd -= fresh;
        FoxEntry e;
        e.record = static_cast<std::uint32_t>(v) & recordMask;
        e.key.reserve(kl);
        e.key.assign(previous, 0, dup);
        e.key.append(reinterpret_cast<const char*>(page + keyEnd), fresh);
        e.key.append(trail, pad_);
        previous = e.key;
        node.entries.push_back(std::move(e));
    }
    return node;
}

} // namespace orvane::engine::xbase::index
