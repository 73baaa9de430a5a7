// Where a dBase IV .mdx keeps what: the file header with its tag table, the
// tag headers and the nodes of each tag's tree. Positions are 512-byte
// pages; a node (a block) is one or more pages.
//
//   file header, pages 0-3: 0 version (2), 1-3 created YYMMDD, 4-19 table
//     name, 20-21 pages per block, 22-23 block bytes, 24 production flag,
//     25 tag table slots (48), 26 tag table entry length (32), 28-29 tags in
//     use, 30 next tag number, 31 0x1B, 32-35 pages in the file, 36-39 first
//     free page, 40-43 blocks available, 44-46 updated YYMMDD.
//   tag table entry at 544 + 32 * i: 0-3 tag header page, 4-14 name, 15 key
//     format (0x10), 16-18 left, right and parent in the name tree (tag
//     numbers from 1), 19 0x02, 20 key type.
//   tag header: 0-3 root page, 4-7 pages of the tag, 8 key format (0x10,
//     0x08 descending, 0x40 unique), 9 key type, 11 0x1B, 12-13 key length,
//     14-15 keys per node, 16-17 second key type (1 for dates), 18-19 key
//     item length, 20 serial number, 23 unique, 24 key expression, 245 has a
//     FOR condition, 246 has keys, 248-251 first leaf, 252-255 last leaf,
//     257-259 created YYMMDD, 480 key is one field, 762 FOR expression.
//   node: 0-3 key count n, 4-7 unused, then n items of a 4-byte pointer and
//     the key, padded to a multiple of 4. A leaf's pointers are record
//     numbers; an interior node has one pointer more after its last key
//     (zero in a leaf, which is how the two are told apart), and its key i
//     is the highest key under pointer i. A free node's bytes 4-7 link to the
//     next free page.
#pragma once

#include <cstdint>
#include <string>

#include "engine/xbase/index/tree_file_io.h"

namespace orvane::engine::xbase::index::mdx {

constexpr std::uint32_t pageBytes = 512;
constexpr std::uint32_t headerPages = 4;
constexpr std::uint32_t tagTableAt = 544;
constexpr std::uint32_t tagEntryBytes = 32;
constexpr int maxTags = 47;
constexpr std::uint32_t tagHeaderBytes = 1024;
constexpr std::uint32_t expressionAt = 24;
constexpr std::uint32_t conditionAt = 762;
constexpr std::uint32_t expressionMax = 220;
constexpr int maxCharacterKey = 100;

// Key item length: the 4-byte pointer and the key, to a multiple of 4.
inline int itemLength(int keyLength) { return (keyLength + 4 + 3) / 4 * 4; }

} // namespace orvane::engine::xbase::index::mdx
