// .ntx pages as bytes (see ntx_page.h).
#include "engine/xbase/index/ntx_page.h"

#include <cstring>

#include "engine/xbase/index/tree_file_io.h"

namespace orvane::engine::xbase::index::ntx {

int maxItemsFor(int itemLength)
{
    int n = int((pageBytes - 2) / std::uint32_t(itemLength + 2)) - 1;
    return n - n % 2;
}

Bytes encodePage(const Node& n, int keyLength, int maxItems)
{
    Bytes b(pageBytes, 0);
    std::uint32_t itemLength = std::uint32_t(keyLength) + 8;
    std::uint32_t first = 2 + 2 * std::uint32_t(maxItems + 1);
    put16(b.data(), std::uint32_t(n.keys.size()));
    for (int i = 0; i <= maxItems; ++i) put16(b.data() + 2 + 2 * i, first + std::uint32_t(i) * itemLength);
    for (size_t i = 0; i <= n.keys.size(); ++i) {
        unsigned char* item = b.data() + first + i * itemLength;
        if (!n.leaf()) put32(item, n.children[i]);
        if (i < n.keys.size()) {
            put32(item + 4, n.records[i]);
            std::memcpy(item + 8, n.keys[i].data(), n.keys[i].size());
        }
    }
    return b;
}

} // namespace orvane::engine::xbase::index::ntx
