// The nodes of an .mdx tag's tree in memory and as a block (see
// mdx_layout.h), shared by the file's upkeep and the writing of new files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/xbase/index/index_file.h"
#include "engine/xbase/index/key_list.h"

namespace orvane::engine::xbase::index::mdx {

using Bytes = std::vector<unsigned char>;

struct Node {
    explicit Node(std::size_t keyLength) : keys(keyLength) {}
    std::uint32_t page = 0;  // its block on disk; 0 while it has none
    bool leaf = true;
    bool dirty = false;
    KeyList keys;                     // stored keys, the tag's key length each
    std::vector<std::uint32_t> ptrs;  // leaf: record numbers; interior: child ids, one more than keys
};

// A tag's key sizes, from its header.
struct TagLayout {
    int keyLength = 0;
    int itemLength = 0;
    int maxKeys = 0;
};

// A node's block, as dBase lays it out.
Bytes encodeNode(const Node& n, int itemLen, std::uint32_t blockBytes);

// Stored key length of a tag: 12 for numbers, 8 for dates, else the tag's
// key length (or the longest key of `entries` when it gives none).
int storedLength(const TagInfo& info, const std::vector<KeyEntry>* entries);

// Today as YYMMDD bytes (years since 1900), as dBase stamps its headers.
void stampDate(unsigned char* p);

} // namespace orvane::engine::xbase::index::mdx
