// The layout of .ntx index files of the dBase III compilers, and their
// pages in memory and on disk. One key per file, in a B-tree of 1024-byte
// pages (page 0 is the header):
//   header: 0-1 signature (6), 2-3 version (counts changes), 4-7 root page
//     offset, 8-11 first free page offset, 12-13 item length (key + 8),
//     14-15 key length, 16-17 decimals, 18-19 most items in a page, 20-21
//     fewest items in a page but the root, 22-277 key expression, 278
//     unique, 280 descending, 282-537 FOR expression.
//   page: 0-1 item count n, then n + 1 two-byte offsets of the items within
//     the page; an item is a 4-byte offset of the page to its left (0 in a
//     leaf), a 4-byte record number and the key. Item n holds only the page
//     right of the last key. Keys of inner pages are entries too (the tree
//     is a B-tree, not a B+ tree). A free page's first 4 bytes link to the
//     next free page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::engine::xbase::index::ntx {

using Bytes = std::vector<unsigned char>;
constexpr std::uint32_t pageBytes = 1024;
constexpr std::uint32_t expressionAt = 22, expressionMax = 255, conditionAt = 282;

// Most items in a page: the count, n + 1 offsets and n + 1 items fit in
// 1024 bytes; an even number, so that a split leaves two halves.
int maxItemsFor(int itemLength);

struct Node {
    std::uint32_t page = 0;  // byte offset on disk; 0 while it has none
    bool dirty = false;
    std::vector<std::string> keys;
    std::vector<std::uint32_t> records;
    std::vector<std::uint32_t> children;  // empty in a leaf, else one more than keys
    bool leaf() const { return children.empty(); }
};

// A page as the compilers lay it out: the offsets in order, then the items.
Bytes encodePage(const Node& n, int keyLength, int maxItems);

} // namespace orvane::engine::xbase::index::ntx
