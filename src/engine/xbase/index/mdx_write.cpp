// Writing a complete .mdx file from the tags' contents: every tag's tree
// built bottom up with full nodes, the header and tag table as dBase IV
// writes them, the file written beside the old one and renamed over it.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/error.h"
#include "engine/files/file_io.h"
#include "engine/files/new_file.h"
#include "engine/xbase/index/index_file.h"
#include "engine/xbase/index/mdx_key_codec.h"
#include "engine/xbase/index/mdx_layout.h"
#include "engine/xbase/index/mdx_node.h"
#include "engine/xbase/index/tree_file_io.h"

namespace orvane::engine::xbase::index {
namespace {

using namespace mdx;

// A field name alone (dBase notes this in the tag header).
bool isOneField(const std::string& expression)
{
    if (expression.empty()) return false;
    return std::all_of(expression.begin(), expression.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

struct Built {
    std::uint32_t root = 0, firstLeaf = 0, lastLeaf = 0, nodes = 0;
};

// Builds a tag's tree bottom up from its sorted keys, full nodes first.
Built buildTree(const std::vector<std::pair<std::string, std::uint32_t>>& entries, const TagLayout& layout,
                std::uint32_t factor, std::uint32_t& nextPage, Bytes& image)
{
    const std::uint32_t blockBytes = factor * pageBytes;
    auto emit = [&](const Node& n) {
        std::uint32_t page = nextPage;
        nextPage += factor;
        Bytes b = encodeNode(n, layout.itemLength, blockBytes);
        image.resize(size_t(nextPage) * pageBytes, 0);
        std::memcpy(image.data() + size_t(page) * pageBytes, b.data(), b.size());
        return page;
    };
    Built built;
    struct Child {
        std::uint32_t page;
        std::string max;
    };
    std::vector<Child> level;
    size_t per = size_t(layout.maxKeys);
    for (size_t i = 0; i < entries.size() || level.empty(); i += per) {
        Node leaf(size_t(layout.keyLength));
        for (size_t j = i; j < std::min(entries.size(), i + per); ++j) {
            leaf.keys.push_back(entries[j].first);
            leaf.ptrs.push_back(entries[j].second);
        }
        std::string max = leaf.keys.empty() ? std::string() : std::string(leaf.keys.back());
        level.push_back({emit(leaf), max});
        ++built.nodes;
        if (entries.empty()) break;
    }
    built.firstLeaf = level.front().page;
    built.lastLeaf = level.back().page;
    while (level.size() > 1) {
        std::vector<Child> up;
        for (size_t i = 0; i < level.size(); i += per + 1) {
            Node n(size_t(layout.keyLength));
            n.leaf = false;
            size_t end = std::min(level.size(), i + per + 1);
            for (size_t j = i; j < end; ++j) {
                n.ptrs.push_back(level[j].page);
                if (j + 1 < end) n.keys.push_back(level[j].max);
            }
            up.push_back({emit(n), level[end - 1].max});
            ++built.nodes;
        }
        level = std::move(up);
    }
    built.root = level.front().page;
    return built;
}

void requireTag(const TagInfo& info, const std::string& path)
{
    auto bad = [&](const std::string& what) {
        throw Error(ErrorCode::InvalidArgument, "Cannot write tag " + info.name + " to " + path + ": " + what);
    };
    if (info.name.empty() || info.name.size() > 10) bad("a tag name has 1 to 10 characters");
    if (info.expression.empty() || info.expression.size() > expressionMax) bad("the key expression has 1 to 220 characters");
    if (info.condition.size() > expressionMax) bad("the FOR condition has up to 220 characters");
}

// The tag table's name tree: each tag hangs left or right of the ones
// before it by name, as dBase links them.
void linkTagNames(const std::vector<std::string>& names, unsigned char* table)
{
    for (size_t i = 1; i < names.size(); ++i) {
        size_t at = 0;
        for (;;) {
            unsigned char* e = table + at * tagEntryBytes;
            int side = names[i] < names[at] ? 16 : 17;
            if (e[side] == 0) {
                e[side] = static_cast<unsigned char>(i + 1);
                table[i * tagEntryBytes + 18] = static_cast<unsigned char>(at + 1);
                break;
            }
            at = size_t(e[side]) - 1;
        }
    }
}

} // namespace

void writeMdx(const std::string& path, const std::vector<TagContent>& tags, const NewFileOptions& options)
{
    if (tags.empty() || tags.size() > size_t(maxTags))
        throw Error(ErrorCode::TooManyIndexes, "An .mdx file holds 1 to 47 tags, not " + std::to_string(tags.size()) +
                                                   ": " + path);
    // dBase IV's smallest block is 1024 bytes: a tag header needs that much.
    std::uint32_t blockBytes = std::uint32_t(std::max(options.blockBytes, 1024));
    if (blockBytes % pageBytes != 0 || blockBytes > 32768)
        throw Error(ErrorCode::InvalidArgument, "An .mdx block is a multiple of 512 bytes up to 32768, not " +
                                                    std::to_string(options.blockBytes) + ": " + path);
    std::uint32_t factor = blockBytes / pageBytes;
    Bytes image(headerPages * pageBytes, 0);
    std::uint32_t nextPage = headerPages;
    std::vector<std::string> names;
    for (size_t t = 0; t < tags.size(); ++t) {
        const TagInfo& info = tags[t].info;
        requireTag(info, path);
        std::string name = upperAscii(info.name);
        if (std::find(names.begin(), names.end(), name) != names.end())
            throw Error(ErrorCode::IndexExists, "Two tags are named " + name + " in " + path);
        names.push_back(name);

        TagLayout layout;
        layout.keyLength = storedLength(info, &tags[t].entries);
        if (info.type == KeyType::Character && layout.keyLength > maxCharacterKey)
            throw Error(ErrorCode::InvalidSize, "The key of tag " + name + " is longer than 100 bytes: " + path);
        layout.itemLength = itemLength(layout.keyLength);
        layout.maxKeys = int((blockBytes - 12) / std::uint32_t(layout.itemLength));

        std::vector<std::pair<std::string, std::uint32_t>> entries;
        entries.reserve(tags[t].entries.size());
        for (const auto& e : tags[t].entries) entries.emplace_back(encodeKey(e.key, info.type, layout.keyLength), e.record);
        std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
            int c = compareStored(a.first, b.first, info.type);
            if (info.descending) c = -c;
            return c != 0 ? c < 0 : a.second < b.second;
        });
        if (info.unique) {  // the first record of each key, as dBase keeps it
            entries.erase(std::unique(entries.begin(), entries.end(),
                                      [&](const auto& a, const auto& b) {
                                          return compareStored(a.first, b.first, info.type) == 0;
                                      }),
                          entries.end());
        }

        std::uint32_t headerPage = nextPage;
        nextPage += factor;
        image.resize(size_t(nextPage) * pageBytes, 0);
        Built built = buildTree(entries, layout, factor, nextPage, image);

        unsigned char* e = image.data() + tagTableAt + t * tagEntryBytes;
        put32(e, headerPage);
        std::memcpy(e + 4, name.data(), name.size());
        e[15] = 0x10;
        e[19] = 0x02;
        e[20] = static_cast<unsigned char>(info.type == KeyType::Logical ? 'C' : char(info.type));

        unsigned char* th = image.data() + size_t(headerPage) * pageBytes;
        put32(th, built.root);
        put32(th + 4, built.nodes * factor);
        th[8] = static_cast<unsigned char>(0x10 | (info.descending ? 0x08 : 0) | (info.unique ? 0x40 : 0));
        th[9] = e[20];
        th[11] = 0x1B;
        put16(th + 12, std::uint32_t(layout.keyLength));
        put16(th + 14, std::uint32_t(layout.maxKeys));
        put16(th + 16, info.type == KeyType::Date ? 1 : 0);
        put16(th + 18, std::uint32_t(layout.itemLength));
        th[20] = 1;
        th[23] = info.unique ? 1 : 0;
        std::memcpy(th + expressionAt, info.expression.data(), info.expression.size());
        if (!info.condition.empty()) {
            th[245] = 1;
            std::memcpy(th + conditionAt, info.condition.data(), info.condition.size());
        }
        th[246] = entries.empty() ? 0 : 1;
        put32(th + 248, built.firstLeaf);
        put32(th + 252, built.lastLeaf);
        stampDate(th + 257);
        th[480] = isOneField(info.expression) ? 1 : 0;
    }
    unsigned char* h = image.data();
    h[0] = 2;
    stampDate(h + 1);
    std::string table = upperAscii(options.tableName.substr(0, 16));
    std::memcpy(h + 4, table.data(), table.size());
    put16(h + 20, factor);
    put16(h + 22, blockBytes);
    h[24] = 1;  // the production index
    h[25] = 48;
    h[26] = static_cast<unsigned char>(tagEntryBytes);
    put16(h + 28, std::uint32_t(tags.size()));
    h[30] = static_cast<unsigned char>(tags.size() + 1);
    h[31] = 0x1B;
    put32(h + 32, nextPage);
    stampDate(h + 44);
    linkTagNames(names, h + tagTableAt);
    image.resize(size_t(nextPage) * pageBytes, 0);

    files::replaceFile(path, image);
}

} // namespace orvane::engine::xbase::index
