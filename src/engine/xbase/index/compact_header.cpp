// FoxPro compact tag headers and bulk-built trees: see compact_header.h.
#include "engine/xbase/index/compact_header.h"

#include <algorithm>
#include <cstring>

#include "engine/error.h"
#include "engine/names.h"
#include "engine/xbase/dbf_format.h"
#include "engine/xbase/index/compact_key.h"

namespace orvane::engine::xbase::index {
namespace {

std::string poolText(const std::uint8_t* pool, std::size_t at, std::size_t limit)
{
    std::string s;
    for (std::size_t i = at; i < limit && pool[i] != 0; ++i) s += static_cast<char>(pool[i]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

} // namespace

TagInfo readCompactHeader(const std::uint8_t* h, std::string name)
{
    TagInfo t;
    t.name = std::move(name);
    t.keyLength = le16(h + 12);
    const std::uint8_t options = h[14];
    t.candidate = (options & foxCandidate) != 0;
    t.unique = (options & foxUnique) != 0 || t.candidate;
    t.descending = le16(h + 502) != 0;
    for (std::size_t i = 494; i < 502 && h[i] != 0; ++i) {
        auto c = static_cast<unsigned char>(h[i]);
        t.collation += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    while (!t.collation.empty() && t.collation.back() == ' ') t.collation.pop_back();
    const std::uint8_t* pool = h + 512;
    std::size_t keyAt = le16(h + 508);
    if (keyAt >= 512) keyAt = 0;
    t.expression = poolText(pool, keyAt, 512);
    // The FOR expression follows the key expression's zero byte.
    std::size_t forAt = keyAt;
    while (forAt < 512 && pool[forAt] != 0) ++forAt;
    ++forAt;
    if (forAt < 512 && ((options & foxHasFor) != 0 || le16(h + 506) > 1)) t.condition = poolText(pool, forAt, 512);
    return t;
}

void checkNewTag(const TagInfo& info, int maxKeyLength, const std::string& path)
{
    auto bad = [&](const std::string& why) {
        throw Error(ErrorCode::InvalidArgument, "The tag " + info.name + " cannot be written to " + path + ": " + why);
    };
    if (info.keyLength < 1 || info.keyLength > maxKeyLength)
        bad("its key length " + std::to_string(info.keyLength) + " is not between 1 and " + std::to_string(maxKeyLength));
    if ((info.type == KeyType::Numeric && info.keyLength != 8 && info.keyLength != 4) ||
        (info.type == KeyType::Date && info.keyLength != 8))
        bad("numeric and date keys are 8 bytes long");
}

std::vector<std::uint8_t> compactHeader(const TagInfo& info, std::uint32_t root, std::uint8_t options)
{
    const std::size_t keyLen = info.expression.size() + 1, forLen = info.condition.size() + 1;
    if (keyLen + forLen > 512)
        throw Error(ErrorCode::InvalidArgument, "The key and FOR expressions of the tag " + info.name + " are too long");
    // Keys of other collations are weights, not the bytes this writer stores.
    if (!info.collation.empty() && upperAscii(info.collation) != "MACHINE")
        throw Error(ErrorCode::NotYetSupported, "Orvane writes tags only in the MACHINE collation, not " + info.collation +
                                                    " (tag " + info.name + ")");
    std::vector<std::uint8_t> h(foxHeaderBytes, 0);
    putLe32(&h[0], root);
    putLe16(&h[12], static_cast<std::uint32_t>(info.keyLength));
    if (info.candidate) options |= foxCandidate;
    else if (info.unique) options |= foxUnique;
    if (!info.condition.empty()) options |= foxHasFor;
    h[14] = options;
    h[15] = 1;
    putLe16(&h[502], info.descending ? 1 : 0);
    putLe16(&h[504], static_cast<std::uint32_t>(keyLen));
    putLe16(&h[506], static_cast<std::uint32_t>(forLen));
    putLe16(&h[508], 0);
    putLe16(&h[510], static_cast<std::uint32_t>(keyLen));
    std::memcpy(&h[512], info.expression.data(), info.expression.size());
    std::memcpy(&h[512 + keyLen], info.condition.data(), info.condition.size());
    return h;
}

std::vector<std::uint8_t> compoundFileHeader(std::uint32_t directoryRoot)
{
    std::vector<std::uint8_t> h(foxHeaderBytes, 0);
    putLe32(&h[0], directoryRoot);
    putLe16(&h[12], 10);
    h[14] = foxCompact | foxCompound | foxStructural;
    h[15] = 1;
    putLe16(&h[504], 1);
    putLe16(&h[506], 1);
    putLe16(&h[510], 1);
    return h;
}

std::vector<FoxEntry> storedEntries(const TagContent& tag)
{
    std::vector<FoxEntry> out;
    out.reserve(tag.entries.size());
    for (const auto& e : tag.entries) {
        if (e.record == 0) throw Error(ErrorCode::InvalidArgument, "An index entry names record 0");
        FoxEntry f;
        f.key = encodeFoxKey(e.key, tag.info.type, tag.info.keyLength);
        f.record = e.record;
        out.push_back(std::move(f));
    }
    std::sort(out.begin(), out.end(), [](const FoxEntry& a, const FoxEntry& b) {
        int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.record < b.record;
    });
    auto same = [&](const FoxEntry& a, const FoxEntry& b) {
        return a.key == b.key && (tag.info.unique || a.record == b.record);
    };
    out.erase(std::unique(out.begin(), out.end(), same), out.end());
    return out;
}

BuiltTree buildTree(const FoxNodeCodec& codec, const std::vector<FoxEntry>& entries, std::uint32_t firstOffset)
{
    BuiltTree built;
    std::vector<FoxNode> level;
    std::uint32_t next = firstOffset;
    // Leaves, each filled as far as it holds.
    {
        FoxNode node;
        node.attributes = foxLeaf;
        for (const auto& e : entries) {
            node.entries.push_back(e);
            if (!codec.fits(node)) {
                node.entries.pop_back();
                level.push_back(std::move(node));
                node = FoxNode{};
                node.attributes = foxLeaf;
                node.entries.push_back(e);
            }
        }
        level.push_back(std::move(node));
    }
    std::vector<std::vector<FoxNode>> levels;
    for (;;) {
        for (auto& n : level) {
            n.offset = next;
            next += foxNodeBytes;
        }
        for (std::size_t i = 0; i < level.size(); ++i) {
            level[i].left = i > 0 ? level[i - 1].offset : foxNoNode;
            level[i].right = i + 1 < level.size() ? level[i + 1].offset : foxNoNode;
        }
        levels.push_back(std::move(level));
        const auto& below = levels.back();
        if (below.size() == 1) break;
        level.clear();
        const std::size_t capacity = codec.interiorCapacity();
        for (std::size_t i = 0; i < below.size(); i += capacity) {
            FoxNode node;
            for (std::size_t j = i; j < below.size() && j < i + capacity; ++j) {
                FoxEntry sep = below[j].entries.back();
                sep.child = below[j].offset;
                node.entries.push_back(std::move(sep));
            }
            level.push_back(std::move(node));
        }
    }
    levels.back().front().attributes |= foxRoot;
    built.root = levels.back().front().offset;
    built.bytes.resize(static_cast<std::size_t>(next - firstOffset));
    for (const auto& lv : levels)
        for (const auto& n : lv) codec.encode(n, &built.bytes[n.offset - firstOffset]);
    return built;
}

} // namespace orvane::engine::xbase::index
