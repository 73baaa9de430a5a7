// A Btrieve data file read page by page: the file control record (FCR), the
// key specifications, the page allocation tables of 6.x files (each logical
// page's current shadow copy), and the records in physical order, fixed,
// variable-length, blank-truncated or compressed. Holds at most a few pages
// in memory, whatever the size of the file; every offset is checked, so a
// damaged file gives Error(DatabaseDamaged) naming the file, never a bad read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/btrieve/byte_source.h"

namespace orvane::engine::btrieve {

// Key attribute bits of a key segment.
namespace keyflag {
constexpr std::uint16_t Duplicates = 0x0001;
constexpr std::uint16_t Modifiable = 0x0002;
constexpr std::uint16_t OldBinary = 0x0004;
constexpr std::uint16_t NullKey = 0x0008;
constexpr std::uint16_t Segmented = 0x0010;  // another segment of this key follows
constexpr std::uint16_t AltCollation = 0x0020;
constexpr std::uint16_t Descending = 0x0040;
constexpr std::uint16_t Supplemental = 0x0080;
constexpr std::uint16_t ExtendedType = 0x0100;
constexpr std::uint16_t CaseInsensitive = 0x0400;
} // namespace keyflag

struct KeySegment {
    std::uint16_t offset = 0;  // from the start of the record, 0-based
    std::uint16_t length = 0;
    std::uint16_t flags = 0;
    std::uint8_t type = 0;     // the extended type (see btrieve_types.h)
};

struct Key {
    std::vector<KeySegment> segments;
    bool duplicates() const { return !segments.empty() && (segments[0].flags & keyflag::Duplicates); }
};

enum class RecordLayout { Fixed, Variable, VariableTruncated, Compressed };

// Where a record sits: a page (physical in 5.x, logical in 6.x) and a slot.
struct RecordPos {
    std::uint32_t page = 0;
    std::uint32_t slot = 0;
    friend bool operator==(const RecordPos&, const RecordPos&) = default;
};

struct FileInfo {
    bool v6 = false;
    int version = 0;            // 5 or 6, for texts
    std::uint16_t pageSize = 0;
    std::uint16_t recordLength = 0;      // the fixed part
    std::uint16_t physicalLength = 0;    // a slot on a data page
    std::uint32_t recordCount = 0;       // as the FCR keeps it
    RecordLayout layout = RecordLayout::Fixed;
    std::vector<Key> keys;
    // What is wrong with the file but still lets it be read, for the user.
    std::vector<std::string> notices;
};

class BtrieveFile {
public:
    // Reads the FCR, the keys and (6.x) the first allocation table. Throws
    // NotADatabase for a file that is not a Btrieve file, NotSupported for
    // one of a version or kind Orvane cannot read (the text says which), and
    // DatabaseDamaged for a file whose FCR does not hold together.
    explicit BtrieveFile(std::unique_ptr<ByteSource> source);
    ~BtrieveFile();

    const FileInfo& info() const { return info_; }
    const std::string& name() const { return source_->name(); }

    // Record positions in physical order; nothing when there are no more.
    std::optional<RecordPos> first();
    std::optional<RecordPos> last();
    std::optional<RecordPos> next(RecordPos from);
    std::optional<RecordPos> previous(RecordPos from);
    // Whether a record is stored at `pos` (false for a free or unused slot,
    // or a position outside the file).
    bool holdsRecord(RecordPos pos);
    // The whole record at `pos` (fixed part, variable part, blanks restored,
    // decompressed) into `out`. Throws DatabaseDamaged when it cannot be put
    // together.
    void readRecord(RecordPos pos, std::vector<std::uint8_t>& out);

    std::uint32_t slotsPerPage() const { return slotsPerPage_; }

private:
    struct Page {
        std::uint64_t offset = ~std::uint64_t{0};
        std::vector<std::uint8_t> bytes;
    };
    struct PatPair {
        std::uint64_t base = 0;     // of the pair's first page
        std::uint64_t offset = 0;   // of the current table of the pair
        std::int64_t shift = 0;     // bytes by which this pair sits past the page grid
    };

    [[noreturn]] void damaged(const std::string& what) const;
    void readFcr();
    void readKeys(const std::uint8_t* fcr);
    void readFreeList(const std::uint8_t* fcr);
    // Reads the page at a byte offset into `page` (kept when already there).
    const std::uint8_t* loadPage(Page& page, std::uint64_t offset);
    // The page holding data records with this number, or nullptr when the
    // page is not a data page.
    const std::uint8_t* dataPage(std::uint32_t page);
    // 6.x: the byte offset of a logical page's current copy and its type;
    // false when the allocation table has no such page.
    bool mapLogical(std::uint32_t logical, std::uint64_t& offset, std::uint8_t& type);
    const PatPair* patPair(std::uint32_t index);
    bool slotUsed(const std::uint8_t* page, std::uint32_t pageNo, std::uint32_t slot) const;
    // Whether a file offset is where a record slot begins (5.x).
    bool isSlotOffset(std::uint64_t offset) const;
    std::optional<RecordPos> scanForward(std::uint32_t page, std::uint32_t slot);
    std::optional<RecordPos> scanBackward(std::uint32_t page, std::uint32_t slot);
    std::uint32_t pageLimit() const { return pageLimit_; }
    // Appends the fragments of a variable part that begins at `ptr`.
    void appendFragments(const std::uint8_t* ptr, std::vector<std::uint8_t>& out);
    std::uint64_t physicalOffset(std::uint32_t physicalPage) const;

    std::unique_ptr<ByteSource> source_;
    FileInfo info_;
    std::uint64_t fcrOffset_ = 0;
    std::uint32_t slotsPerPage_ = 0;
    std::uint32_t pageLimit_ = 0;       // pages are numbered below this
    std::vector<std::uint64_t> freeSlots_;  // 5.x: deleted records, sorted file offsets
    std::vector<PatPair> pats_;         // 6.x: the allocation table pairs found so far
    bool patsComplete_ = false;
    Page data_;       // the data page last read
    Page fragment_;   // the variable-data page last read
    Page pat_;        // the allocation table last read
    std::vector<std::uint8_t> stream_;  // compressed record bodies
};

// Whether a file beginning with these bytes looks like a Btrieve file.
bool isBtrieveHeader(const std::uint8_t* h, std::size_t size);

} // namespace orvane::engine::btrieve
