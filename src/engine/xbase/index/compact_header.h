// The 1024-byte header of a FoxPro compact tag (each tag of a .cdx, the
// .cdx's own header, a compact .idx): root and free-list offsets, a change
// counter, the key length, the option bits (1 unique, 4 candidate, 8 FOR
// condition, 0x20 compact, 0x40 compound, 0x80 structural), the descending
// flag at 502, the collation name at 494, and the expression pool from
// 512: the key expression and the FOR expression, each ending in a zero
// byte, their places and lengths at 504-511. Also the bulk building of a
// tag's nodes, shared by every file the FoxPro formats write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/xbase/index/compact_node.h"
#include "engine/xbase/index/index_file.h"

namespace orvane::engine::xbase::index {

constexpr std::size_t foxHeaderBytes = 1024;

enum FoxOption : std::uint8_t {
    foxUnique = 0x01,
    foxCandidate = 0x04,
    foxHasFor = 0x08,
    foxCompact = 0x20,
    foxCompound = 0x40,
    foxStructural = 0x80,
};

// The tag a header describes (type Character until the table says).
TagInfo readCompactHeader(const std::uint8_t* header, std::string name);
// A header for `info`; throws Error(InvalidArgument) when its expressions
// do not fit the pool, Error(NotYetSupported) for a collation other than
// MACHINE (whose keys Orvane cannot make).
std::vector<std::uint8_t> compactHeader(const TagInfo& info, std::uint32_t root, std::uint8_t options);
// The header of a .cdx file itself, whose tree is its tag directory.
std::vector<std::uint8_t> compoundFileHeader(std::uint32_t directoryRoot);

// Stored keys of a new tag: encoded, sorted by key then record number, and
// for a unique tag one per key (the first record's), as FoxPro builds them.
std::vector<FoxEntry> storedEntries(const TagContent& tag);

// The nodes of a tree over sorted `entries`, packed full, leaves first from
// `firstOffset`, each level after the one below it, the root last.
struct BuiltTree {
    std::vector<std::uint8_t> bytes;  // whole pages
    std::uint32_t root = 0;
};
BuiltTree buildTree(const FoxNodeCodec& codec, const std::vector<FoxEntry>& entries, std::uint32_t firstOffset);

// Checks what every FoxPro tag needs: a key length in range, a type the
// format holds with its key length.
void checkNewTag(const TagInfo& info, int maxKeyLength, const std::string& path);

} // namespace orvane::engine::xbase::index
