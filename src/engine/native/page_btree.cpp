// B-tree walks over an untrusted SQLite file image. Every page and cell is
// checked before use; what does not check out is counted and skipped, never
// guessed at, so that no row ends up in a tree it did not come from.
#include "engine/native/page_btree.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace orvane::engine::native::page {

namespace {

// SQLite's own limit on the size of one value (SQLITE_MAX_LENGTH).
constexpr std::uint64_t kMaxPayload = 1000000000;

} // namespace

// Fills `out` from the page header and the cell pointer array, and returns false when the type or
// the lengths do not fit. `out` may then be half filled, so callers use it only on true. Cell
// offsets count from the start of the page, also on page 1.
bool parseBtreePage(const std::vector<std::uint8_t>& page, std::uint32_t number, std::uint32_t usableSize,
                    BtreePage& out)
{
    std::size_t usable = std::min<std::size_t>(usableSize, page.size());
    // Page 1 begins with the 100-byte file header, so its b-tree header comes after that.
    std::size_t hdr = number == 1 ? 100 : 0;
    if (hdr + 8 > usable) return false;
    out.type = page[hdr];
    // 2 and 5 are interior pages of an index and a table; 10 and 13 are the leaves of each.
    if (out.type != 2 && out.type != 5 && out.type != 10 && out.type != 13) return false;
    std::size_t headerLen = out.isLeaf() ? 8 : 12;
    if (hdr + headerLen > usable) return false;
    std::size_t count = readBigEndian16(&page[hdr + 3]);
    // An interior page other than page 1 with 3 cells has its array end at 0 + 12 + 6 = 18. A cell
    // cannot start before that point.
    std::size_t arrayEnd = hdr + headerLen + 2 * count;
    if (arrayEnd > usable) return false;
    out.rightChild = out.isLeaf() ? 0 : readBigEndian32(&page[hdr + 8]);
    // A bad offset stays 0, which no valid cell can have. The slot is kept so that callers can
    // count it as a lost cell.
    out.cells.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t off = readBigEndian16(&page[hdr + headerLen + 2 * i]);
        if (off >= arrayEnd && off < usable) out.cells[i] = std::uint32_t(off);
    }
    return true;
}

// One state per page, indexed by page number; entry 0 stands for no page. All walks share these
// states, so a page claimed by one tree is refused to the next.
BtreeWalker::BtreeWalker(const PageReader& reader) : reader_(reader), use_(std::size_t(reader.pageCount()) + 1, Use::None)
{
}

// Pages are numbered from 1, and pointer-map pages and the lock-byte page hold neither tree nor
// overflow data. This test also keeps the number inside `use_`, so it must come before any lookup
// there.
bool BtreeWalker::usable(std::uint32_t number) const
{
    return number >= 1 && number <= reader_.pageCount() && !reader_.isPointerMapPage(number) &&
           !reader_.isLockBytePage(number);
}

void BtreeWalker::markUsed(std::uint32_t number)
{
    if (number < use_.size()) use_[number] = Use::Tree;
}

// Collects one cell's payload, first from the page and then from its overflow chain. On false,
// `payload` may hold a part of it, and the overflow pages reached so far stay marked as used.
bool BtreeWalker::readPayload(const std::vector<std::uint8_t>& page, std::size_t offset, std::uint64_t payloadSize,
                              bool tableLeaf, std::vector<std::uint8_t>& payload)
{
    const std::uint64_t u = reader_.usableSize();
    if (payloadSize > kMaxPayload) return false;
    // How much of the payload stays on the page; the rest is on a chain of
    // overflow pages (the formula of the file format).
    const std::uint64_t maxLocal = tableLeaf ? u - 35 : ((u - 12) * 64 / 255) - 23;
    // With 4096 usable bytes, an index cell keeps at most 1002 bytes on the page and a spilled one
    // at least 489; a table leaf cell keeps up to 4061.
    const std::uint64_t minLocal = ((u - 12) * 32 / 255) - 23;
    std::uint64_t local = payloadSize;
    if (payloadSize > maxLocal) {
        // The remainder is kept local so that the overflow pages come out full. For 5000 bytes in
        // a table leaf with 4096 usable: 489 + 4511 % 4092 = 908 stay, and 4092 fill exactly one
        // overflow page.
        std::uint64_t k = minLocal + (payloadSize - minLocal) % (u - 4);
        local = k <= maxLocal ? k : minLocal;
    }
    const std::uint64_t end = std::min<std::uint64_t>(u, page.size());
    if (offset > end || local > end - offset) return false;
    payload.assign(page.begin() + std::ptrdiff_t(offset), page.begin() + std::ptrdiff_t(offset + local));
    if (local == payloadSize) return true;

    // The four bytes after the local part hold the number of the first overflow page.
    if (offset + local + 4 > end) return false;
    std::uint32_t next = readBigEndian32(&page[std::size_t(offset + local)]);
    std::uint64_t remaining = payloadSize - local;
    // The chain cannot be longer than the file; a longer one is a loop.
    if (remaining / (u - 4) > reader_.pageCount()) return false;
    payload.reserve(std::size_t(payloadSize));
    std::vector<std::uint8_t> overflow;
    while (remaining > 0) {
        if (!usable(next) || use_[next] != Use::None) return false;
        // Marked before it is read, so a chain that returns to one of its own pages stops there.
        use_[next] = Use::Overflow;
        if (!reader_.readPage(next, overflow)) return false;
        ++visited_;
        std::uint64_t n = std::min<std::uint64_t>(remaining, u - 4);
        payload.insert(payload.end(), overflow.begin() + 4, overflow.begin() + 4 + std::ptrdiff_t(n));
        remaining -= n;
        // Each overflow page starts with the number of the next. After the last one the value is
        // read but not followed, since `remaining` is then 0.
        next = readBigEndian32(overflow.data());
    }
    return true;
}

// Fills three parallel vectors, one entry for each cell whose size and row id can be read.
// Unreadable cells are left out, so callers take the difference from `bp.cells.size()` as cells
// lost.
bool BtreeWalker::tableLeafKeys(const std::vector<std::uint8_t>& page, const BtreePage& bp,
                                std::vector<std::int64_t>& keys, std::vector<std::size_t>& payloadAt,
                                std::vector<std::uint64_t>& sizes)
{
    std::span<const std::uint8_t> bytes(page.data(), std::min<std::size_t>(page.size(), reader_.usableSize()));
    keys.clear();
    payloadAt.clear();
    sizes.clear();
    for (std::uint32_t off : bp.cells) {
        if (off == 0) continue;
        std::size_t pos = off;
        std::uint64_t size = 0, rowid = 0;
        if (!readVarint(bytes, pos, size) || !readVarint(bytes, pos, rowid)) continue;
        std::int64_t key = std::int64_t(rowid);
        // Keys on a leaf rise strictly; a page where they do not is not a
        // sound leaf.
        if (!keys.empty() && key <= keys.back()) return false;
        keys.push_back(key);
        payloadAt.push_back(pos);
        sizes.push_back(size);
    }
    return true;
}

// Goes down from the root with an explicit stack, carrying for each page the key range its parent
// allows. A page that fails a check has its whole range recorded as missing and stays unmarked, so
// its real tree, or `unusedTableLeaves`, can still claim it.
WalkResult BtreeWalker::walkTable(std::uint32_t root, const std::function<bool(TableRow&)>& onRow)
{
    struct Item {
        std::uint32_t page;
        KeyRange range;
    };
    WalkResult result;
    std::vector<Item> stack{{root, KeyRange{}}};
    std::vector<std::uint8_t> page, payload;
    std::vector<std::int64_t> keys;
    std::vector<std::size_t> payloadAt;
    std::vector<std::uint64_t> sizes;
    const std::size_t u = reader_.usableSize();

    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        auto notFollowed = [&] {
            result.missing.push_back(item.range);
            ++result.pagesMissing;
        };
        if (!usable(item.page) || use_[item.page] != Use::None || !reader_.readPage(item.page, page)) {
            notFollowed();
            continue;
        }
        ++visited_;
        BtreePage bp;
        if (!parseBtreePage(page, item.page, reader_.usableSize(), bp) || !bp.isTable()) {
            notFollowed();
            continue;
        }
        std::span<const std::uint8_t> bytes(page.data(), std::min(page.size(), u));

        if (!bp.isLeaf()) {
            // Each cell: left child, then the largest key in that child.
            std::vector<Item> children;
            // One bad cell rejects the whole interior page, because the ranges of the children
            // after it depend on its key.
            bool sound = true;
            bool haveLast = false;
            std::int64_t last = 0;
            for (std::uint32_t off : bp.cells) {
                std::size_t pos = std::size_t(off) + 4;
                std::uint64_t raw = 0;
                if (off == 0 || pos > bytes.size() || !readVarint(bytes, pos, raw)) {
                    sound = false;
                    break;
                }
                std::int64_t key = std::int64_t(raw);
                if (!item.range.contains(key) || (haveLast && key < last)) {
                    sound = false;
                    break;
                }
                // Cells with keys 10 and 20 give the children the ranges up to 10, from 10 to 20,
                // and from 20 on for the right child. Only the first child inherits an open start.
                KeyRange r{haveLast ? last : item.range.lo, key, haveLast ? false : item.range.open};
                children.push_back({readBigEndian32(&page[off]), r});
                last = key;
                haveLast = true;
            }
            if (!sound) {
                notFollowed();
                continue;
            }
            KeyRange r{haveLast ? last : item.range.lo, item.range.hi, haveLast ? false : item.range.open};
            children.push_back({bp.rightChild, r});
            use_[item.page] = Use::Tree;
            // Pushed in reverse so that the leftmost child is popped first and rows arrive in key
            // order.
            stack.insert(stack.end(), children.rbegin(), children.rend());
            continue;
        }

        if (!tableLeafKeys(page, bp, keys, payloadAt, sizes) ||
            !std::all_of(keys.begin(), keys.end(), [&](std::int64_t k) { return item.range.contains(k); })) {
            // A leaf whose keys do not belong below this parent is another
            // tree's page reached through a damaged pointer.
            notFollowed();
            continue;
        }
        // Marked before the payloads are read, so an overflow chain that points back to this leaf
        // fails.
        use_[item.page] = Use::Tree;
        result.cellsLost += bp.cells.size() - keys.size();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            TableRow row;
            row.rowid = keys[i];
            // `onRow` returning false counts the row as lost and does not end the walk.
            if (!readPayload(page, payloadAt[i], sizes[i], true, payload) || !decodeRecord(payload, row.values) ||
                !onRow(row)) {
                ++result.cellsLost;
                continue;
            }
            ++result.rows;
        }
    }
    return result;
}

// Interior cells of an index hold entries of their own, so entries are read on every level. An
// interior page's entries are passed on before those of its children, hence not in index order.
// There is no key range to check here.
WalkResult BtreeWalker::walkIndex(std::uint32_t root, const std::function<bool(std::vector<RecordValue>&)>& onEntry)
{
    WalkResult result;
    std::vector<std::uint32_t> stack{root};
    std::vector<std::uint8_t> page, payload;
    std::vector<RecordValue> values;
    const std::size_t u = reader_.usableSize();

    while (!stack.empty()) {
        std::uint32_t number = stack.back();
        stack.pop_back();
        BtreePage bp;
        if (!usable(number) || use_[number] != Use::None || !reader_.readPage(number, page) ||
            !parseBtreePage(page, number, reader_.usableSize(), bp) || bp.isTable()) {
            ++result.pagesMissing;
            continue;
        }
        ++visited_;
        use_[number] = Use::Tree;
        std::span<const std::uint8_t> bytes(page.data(), std::min(page.size(), u));
        std::vector<std::uint32_t> children;
        for (std::uint32_t off : bp.cells) {
            std::size_t pos = off;
            if (off == 0) {
                ++result.cellsLost;
                // On an interior page the lost cell also held a child pointer, so the subtree
                // below it is lost too.
                if (!bp.isLeaf()) ++result.pagesMissing;
                continue;
            }
            if (!bp.isLeaf()) {
                if (pos + 4 > bytes.size()) {
                    ++result.cellsLost;
                    ++result.pagesMissing;
                    continue;
                }
                // The child is noted before the payload is read, so a damaged entry does not cost
                // the subtree below it.
                children.push_back(readBigEndian32(&page[pos]));
                pos += 4;
            }
            std::uint64_t size = 0;
            if (!readVarint(bytes, pos, size) || !readPayload(page, pos, size, false, payload) ||
                !decodeRecord(payload, values) || !onEntry(values)) {
                ++result.cellsLost;
                continue;
            }
            ++result.rows;
        }
        if (!bp.isLeaf()) children.push_back(bp.rightChild);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return result;
}

// Marks the free pages so that later walks and `unusedTableLeaves` pass over them. Pages already
// claimed keep their state, and the chain ends at the first trunk that is claimed or not usable.
void BtreeWalker::markFreelist()
{
    // A trunk page holds the next trunk's number, a count and then leaf numbers, four bytes each:
    // with 4096 usable bytes, at most 1024 - 2 = 1022 leaves. A larger count is cut to that.
    const std::uint32_t perTrunk = reader_.usableSize() / 4 - 2;
    std::uint32_t trunk = reader_.header().firstFreelistTrunk;
    std::vector<std::uint8_t> page;
    while (usable(trunk) && use_[trunk] == Use::None && reader_.readPage(trunk, page)) {
        use_[trunk] = Use::Free;
        std::uint32_t count = std::min(readBigEndian32(&page[4]), perTrunk);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t leaf = readBigEndian32(&page[8 + 4 * std::size_t(i)]);
            if (usable(leaf) && use_[leaf] == Use::None) use_[leaf] = Use::Free;
        }
        trunk = readBigEndian32(page.data());
    }
}

// Lists table leaves that nothing has claimed, so it belongs after the walks and `markFreelist`;
// called earlier, it would also return leaves of intact trees. It marks nothing itself.
std::vector<std::uint32_t> BtreeWalker::unusedTableLeaves()
{
    std::vector<std::uint32_t> leaves;
    std::vector<std::uint8_t> page;
    for (std::uint32_t n = 1; n <= reader_.pageCount(); ++n) {
        if (!usable(n) || use_[n] != Use::None || !reader_.readPage(n, page)) continue;
        ++visited_;
        BtreePage bp;
        if (parseBtreePage(page, n, reader_.usableSize(), bp) && bp.type == 13 && !bp.cells.empty())
            leaves.push_back(n);
    }
    return leaves;
}

// Reads one leaf without a parent, so no key range confirms its rows. The leaf stays unmarked but
// its overflow pages do not: a second read would lose the rows that have a chain.
bool BtreeWalker::readLeafRows(std::uint32_t number, std::vector<TableRow>& rows, std::uint64_t& cellsLost)
{
    rows.clear();
    std::vector<std::uint8_t> page, payload;
    BtreePage bp;
    std::vector<std::int64_t> keys;
    std::vector<std::size_t> payloadAt;
    std::vector<std::uint64_t> sizes;
    if (!usable(number) || use_[number] != Use::None || !reader_.readPage(number, page) ||
        !parseBtreePage(page, number, reader_.usableSize(), bp) || bp.type != 13 ||
        !tableLeafKeys(page, bp, keys, payloadAt, sizes))
        return false;
    cellsLost += bp.cells.size() - keys.size();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        TableRow row;
        row.rowid = keys[i];
        if (readPayload(page, payloadAt[i], sizes[i], true, payload) && decodeRecord(payload, row.values))
            rows.push_back(std::move(row));
        else
            ++cellsLost;
    }
    // False also when no row could be decoded; `cellsLost` has then still been raised.
    return !rows.empty();
}

} // namespace orvane::engine::native::page
