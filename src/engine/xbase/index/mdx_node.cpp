// .mdx nodes as blocks, stored key lengths and header dates (see mdx_node.h).
#include "engine/xbase/index/mdx_node.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "engine/xbase/index/mdx_key_codec.h"
#include "engine/xbase/index/mdx_layout.h"

namespace orvane::engine::xbase::index::mdx {

Bytes encodeNode(const Node& n, int itemLen, std::uint32_t blockBytes)
{
    Bytes b(blockBytes, 0);
    put32(b.data(), std::uint32_t(n.keys.size()));
    for (size_t i = 0; i < n.keys.size(); ++i) {
        unsigned char* item = b.data() + 8 + i * size_t(itemLen);
        put32(item, n.ptrs[i]);
        std::memcpy(item + 4, n.keys[i].data(), n.keys[i].size());
    }
    if (!n.leaf) put32(b.data() + 8 + n.keys.size() * size_t(itemLen), n.ptrs.back());
    return b;
}

int storedLength(const TagInfo& info, const std::vector<KeyEntry>* entries)
{
    if (info.type == KeyType::Numeric) return bcdBytes;
    if (info.type == KeyType::Date) return dateBytes;
    int n = info.keyLength;
    if (n <= 0 && entries) {
        for (const auto& e : *entries) n = std::max(n, int(e.key.text.size()));
    }
    return std::max(n, 1);
}

void stampDate(unsigned char* p)
{
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    p[0] = static_cast<unsigned char>(t.tm_year);
    p[1] = static_cast<unsigned char>(t.tm_mon + 1);
    p[2] = static_cast<unsigned char>(t.tm_mday);
}

} // namespace orvane::engine::xbase::index::mdx
