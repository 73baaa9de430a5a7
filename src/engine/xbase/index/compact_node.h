// The 512-byte nodes of FoxPro's index files, in memory and as bytes. Every
// node starts with its attributes (1 root, 2 leaf), its key count and the
// offsets of its left and right neighbours on the same level (-1: none).
// Compact nodes (.cdx, compact .idx): interior entries hold the full key,
// then the record number and the child's offset big-endian; leaf entries
// are packed: a bit field per entry (record number, the count of bytes
// shared with the key before, the count of pad bytes left off the end, as
// the node header's masks and bit counts say) and the remaining key bytes
// stored from the node's end backwards. Plain nodes (.idx that are not
// compact): every entry is the full key then 4 bytes big-endian, the record
// number in a leaf and the child's offset in an interior node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::engine::xbase::index {

constexpr std::uint32_t foxNodeBytes = 512;
constexpr std::uint32_t foxNoNode = 0xFFFFFFFF;
// Record numbers an interior entry of a plain node does not keep.
constexpr std::uint32_t foxRecordUnknown = 0xFFFFFFFF;

enum FoxNodeAttribute : std::uint16_t { foxRoot = 1, foxLeaf = 2 };

struct FoxEntry {
    std::string key;         // the full stored key
    std::uint32_t record = 0;
    std::uint32_t child = 0;  // interior nodes: the child's offset
};

struct FoxNode {
    std::uint32_t offset = 0;
    std::uint16_t attributes = 0;
    std::uint32_t left = foxNoNode, right = foxNoNode;
    std::vector<FoxEntry> entries;
    // What a compact leaf's entries take, kept by the inserts that count it
    // (FoxNodeCodec::fitsAfterInsert): the bytes of its keys as packed and
    // its highest record number. Any other change of the entries sets
    // `packedKnown` false, and the next insert counts them all again.
    bool packedKnown = false;
    std::size_t packedKeyBytes = 0;
    std::uint32_t maxRecord = 0;
    bool leaf() const { return (attributes & foxLeaf) != 0; }
    bool root() const { return (attributes & foxRoot) != 0; }
};

// Reading and writing the nodes of one tag (its key length and pad byte).
class FoxNodeCodec {
public:
    FoxNodeCodec(bool compact, int keyLength, char pad) : compact_(compact), keyLength_(keyLength), pad_(pad) {}
    bool compact() const { return compact_; }
    int keyLength() const { return keyLength_; }
    char pad() const { return pad_; }
    // Whether interior entries keep their record numbers.
    bool interiorRecords() const { return compact_; }

    // Throws Error(DatabaseDamaged) naming `path` for a node whose counts
    // or bit fields do not fit its 512 bytes.
    FoxNode decode(const std::uint8_t* page, std::uint32_t offset, const std::string& path) const;
    bool fits(const FoxNode& node) const;
    // fits() for a node into which entry `i` was just inserted: in a compact
    // leaf whose sizes are known only what the insert changed is counted.
    bool fitsAfterInsert(FoxNode& node, std::size_t i) const;
    // The node as 512 bytes; it must fit.
    void encode(const FoxNode& node, std::uint8_t* page) const;
    // The most entries an interior node holds.
    std::size_t interiorCapacity() const;

private:
    std::size_t leafBytes(const FoxNode& node, int infoBytes) const;
    int infoBytesFor(const FoxNode& node, int& recordBits) const;
    int infoBytesForRecord(std::uint32_t maxRecord, int& recordBits) const;
    bool compact_;
    int keyLength_;
    char pad_;
};

// Bits that hold the numbers 0..n.
int foxBitsFor(std::uint64_t n);

} // namespace orvane::engine::xbase::index
