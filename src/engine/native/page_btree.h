// Walking the b-trees of a SQLite file image page by page, for repair: a
// table tree from its root, an index tree (WITHOUT ROWID rows live there),
// the free list, and the table leaf pages that no walk reached. A page that
// is out of range, of the wrong kind, already used by another tree or whose
// keys do not fit where it hangs is not followed.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "engine/native/page_reader.h"
#include "engine/native/page_record.h"

namespace orvane::engine::native::page {

// Rowids from lo (exclusive) to hi (inclusive); lo at the smallest value
// means "no lower bound".
struct KeyRange {
    std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    bool open = true;  // no lower bound: lo is included too
    bool contains(std::int64_t key) const { return (open ? key >= lo : key > lo) && key <= hi; }
};

struct TableRow {
    std::int64_t rowid = 0;
    std::vector<RecordValue> values;
};

// What one walk found.
struct WalkResult {
    std::uint64_t rows = 0;
    std::uint64_t cellsLost = 0;       // cells on a readable page that could not be decoded or were refused
    std::vector<KeyRange> missing;     // rowid ranges below pages that could not be read (tables only)
    std::uint64_t pagesMissing = 0;    // subtrees not followed
    bool damaged() const { return cellsLost != 0 || pagesMissing != 0; }
};

// The parsed header and cell offsets of one b-tree page.
struct BtreePage {
    std::uint8_t type = 0;  // 2, 5, 10 or 13
    std::uint32_t rightChild = 0;
    std::vector<std::uint32_t> cells;  // offsets; 0 for a cell pointer outside the page
    bool isLeaf() const { return type == 10 || type == 13; }
    bool isTable() const { return type == 5 || type == 13; }
};

// False when the page is not a b-tree page at all.
bool parseBtreePage(const std::vector<std::uint8_t>& page, std::uint32_t number, std::uint32_t usableSize,
                    BtreePage& out);

class BtreeWalker {
public:
    explicit BtreeWalker(const PageReader& reader);

    // Every row of the table tree at `root`, in rowid order where the tree
    // is sound. `onRow` may refuse a row (returns false); it counts as lost.
    WalkResult walkTable(std::uint32_t root, const std::function<bool(TableRow&)>& onRow);
    // Every entry of the index tree at `root` (interior cells included).
    WalkResult walkIndex(std::uint32_t root, const std::function<bool(std::vector<RecordValue>&)>& onEntry);

    // Marks the free-list pages, so that the scan below skips their stale
    // contents. Call after the walks: a page a walk used stays with its tree.
    void markFreelist();
    // Table leaf pages that no walk used and that are neither free nor
    // pointer-map pages, in page order.
    std::vector<std::uint32_t> unusedTableLeaves();
    // Decodes one such leaf page; the rows' overflow pages become used.
    // False when the page holds no decodable row.
    bool readLeafRows(std::uint32_t number, std::vector<TableRow>& rows, std::uint64_t& cellsLost);
    void markUsed(std::uint32_t number);

    // Pages looked at so far (for progress).
    std::uint64_t pagesVisited() const { return visited_; }

private:
    enum class Use : std::uint8_t { None, Tree, Overflow, Free };

    bool usable(std::uint32_t number) const;
    bool readPayload(const std::vector<std::uint8_t>& page, std::size_t offset, std::uint64_t payloadSize,
                     bool tableLeaf, std::vector<std::uint8_t>& payload);
    bool tableLeafKeys(const std::vector<std::uint8_t>& page, const BtreePage& bp,
                       std::vector<std::int64_t>& keys, std::vector<std::size_t>& payloadAt,
                       std::vector<std::uint64_t>& sizes);

    const PageReader& reader_;
    std::vector<Use> use_;
    std::uint64_t visited_ = 0;
};

} // namespace orvane::engine::native::page
