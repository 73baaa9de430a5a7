// Writing a complete .ntx file from a tag's contents: the B-tree built
// bottom up with full pages, written beside the old file and renamed over it.
#include <algorithm>
#include <cstring>

#include "engine/error.h"
#include "engine/files/file_io.h"
#include "engine/files/new_file.h"
#include "engine/xbase/index/index_file.h"
#include "engine/xbase/index/ntx_key_codec.h"
#include "engine/xbase/index/ntx_page.h"
#include "engine/xbase/index/tree_file_io.h"

namespace orvane::engine::xbase::index {
namespace {

using namespace ntx;

int keyLengthOf(const TagContent& tag)
{
    const TagInfo& info = tag.info;
    if (info.type == KeyType::Date) return 8;
    int n = info.keyLength;
    if (n <= 0) {
        for (const auto& e : tag.entries) n = std::max(n, int(e.key.text.size()));
    }
    return std::max(n, 1);
}

} // namespace

void writeNtx(const std::string& path, const TagContent& tag)
{
    const TagInfo& info = tag.info;
    if (info.expression.empty() || info.expression.size() > expressionMax || info.condition.size() > 255)
        throw Error(ErrorCode::InvalidArgument, "An .ntx key expression has 1 to 255 characters, a FOR condition up to 255: " + path);
    int keyLength = keyLengthOf(tag);
    int maxItems = maxItemsFor(keyLength + 8);
    if (keyLength > 250 || maxItems < 2)
        throw Error(ErrorCode::InvalidSize, "An .ntx key of " + std::to_string(keyLength) + " bytes does not fit its pages: " + path);
    int decimals = info.type == KeyType::Numeric ? info.decimals : 0;

    std::vector<std::pair<std::string, std::uint32_t>> entries;
    entries.reserve(tag.entries.size());
    for (const auto& e : tag.entries) entries.emplace_back(ntx::encodeKey(e.key, keyLength, decimals), e.record);
    std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        int c = a.first.compare(b.first);
        if (info.descending) c = -c;
        return c != 0 ? c < 0 : a.second < b.second;
    });
    if (info.unique) {  // the first record of each key
        entries.erase(std::unique(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                      entries.end());
    }

    // Bottom up: full leaves with one entry between each two going up, and
    // the same one level higher, until one page holds what is left.
    Bytes image(pageBytes, 0);
    auto emit = [&](const Node& n) {
        std::uint32_t page = std::uint32_t(image.size());
        Bytes b = encodePage(n, keyLength, maxItems);
        image.insert(image.end(), b.begin(), b.end());
        return page;
    };
    struct Level {
        std::vector<std::pair<std::string, std::uint32_t>> separators;  // between consecutive pages
        std::vector<std::uint32_t> pages;
    };
    std::vector<std::pair<std::string, std::uint32_t>> items = entries;
    std::vector<std::uint32_t> below;  // pages of the level under `items` (empty for leaves)
    for (;;) {
        Level level;
        size_t per = size_t(maxItems);
        // The whole level fits in one page: it is the root.
        if (items.size() <= per) {
            Node n;
            for (auto& [k, r] : items) {
                n.keys.push_back(k);
                n.records.push_back(r);
            }
            n.children = below;
            std::uint32_t root = emit(n);
            put32(image.data() + 4, root);
            break;
        }
        size_t at = 0, child = 0;
        while (at < items.size()) {
            Node n;
            // Leave at least half a page for the last one.
            size_t take = std::min(per, items.size() - at);
            if (items.size() - at > per && items.size() - at - take - 1 < size_t(maxItems / 2))
                take = (items.size() - at - 1) / 2;
            for (size_t k = 0; k < take; ++k, ++at) {
                n.keys.push_back(items[at].first);
                n.records.push_back(items[at].second);
                if (!below.empty()) n.children.push_back(below[child++]);
            }
            if (!below.empty()) n.children.push_back(below[child++]);
            level.pages.push_back(emit(n));
            if (at < items.size()) level.separators.push_back(items[at++]);
        }
        items = std::move(level.separators);
        below = std::move(level.pages);
    }
    unsigned char* h = image.data();
    put16(h, 6);
    put16(h + 2, 1);
    put16(h + 12, std::uint32_t(keyLength + 8));
    put16(h + 14, std::uint32_t(keyLength));
    put16(h + 16, std::uint32_t(decimals));
    put16(h + 18, std::uint32_t(maxItems));
    put16(h + 20, std::uint32_t(maxItems / 2));
    std::memcpy(h + expressionAt, info.expression.data(), info.expression.size());
    h[278] = info.unique ? 1 : 0;
    h[280] = info.descending ? 1 : 0;
    std::memcpy(h + conditionAt, info.condition.data(), info.condition.size());

    files::replaceFile(path, image);
}

} // namespace orvane::engine::xbase::index
