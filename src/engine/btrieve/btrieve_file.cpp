// Reading Btrieve data files: FCR, keys, allocation tables, data pages and
// the pieces a record is made of. Every number read from the file is checked
// against the page and the file before it is used.
#include "engine/btrieve/btrieve_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/error.h"

namespace orvane::engine::btrieve {
namespace {

constexpr std::size_t fcrMinimum = 512;
constexpr std::size_t pageHeader = 6;
constexpr std::size_t keySpecLength = 0x1E;
constexpr std::size_t maxSegments = 256;
// A record larger than this, or made of more fragments, is taken as a sign
// of a damaged file (a loop in a chain of fragments) rather than read on.
constexpr std::size_t maxRecordBytes = 64u * 1024u * 1024u;
constexpr std::size_t maxFragments = 1u << 20;

bool validPageSize(std::uint32_t size, bool v6)
{
    return size >= 512 && size % 512 == 0 && size <= (v6 ? 16384u : 4096u);
}

bool allZero(const std::uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

} // namespace

bool isBtrieveHeader(const std::uint8_t* h, std::size_t size)
{
    if (size < 0x20) return false;
    const bool v6 = h[0] == 'F' && h[1] == 'C' && h[2] == 0 && h[3] == 0;
    const bool v5 = h[0] == 0 && h[1] == 0 && h[2] == 0 && h[3] == 0;
    if (!v6 && !v5) return false;
    // Files of later versions keep the signature but lay out their FCR
    // otherwise: they are claimed, to be refused with their version.
    if (v6) return true;
    if (!validPageSize(u16(h + 8), v6)) return false;
    // A physical record of some length that fits a page.
    const std::uint16_t physical = u16(h + 0x18);
    return physical > 0 && physical <= u16(h + 8) - pageHeader;
}

BtrieveFile::BtrieveFile(std::unique_ptr<ByteSource> source) : source_(std::move(source)) { readFcr(); }

BtrieveFile::~BtrieveFile() = default;

void BtrieveFile::damaged(const std::string& what) const
{
    fail(ErrorCode::DatabaseDamaged, "The Btrieve file " + quote(name()) + " is damaged: " + what + ".");
}

const std::uint8_t* BtrieveFile::loadPage(Page& page, std::uint64_t offset)
{
    if (page.offset == offset && page.bytes.size() == info_.pageSize) return page.bytes.data();
    page.bytes.resize(info_.pageSize);
    page.offset = ~std::uint64_t{0};
    if (offset > source_->size() || source_->size() - offset < info_.pageSize)
        damaged("a page at byte " + std::to_string(offset) + " lies past the end of the file");
    if (source_->read(offset, page.bytes.data(), info_.pageSize) != info_.pageSize)
        damaged("the page at byte " + std::to_string(offset) + " cannot be read whole");
    page.offset = offset;
    return page.bytes.data();
}

void BtrieveFile::readFcr()
{
    std::uint8_t head[fcrMinimum];
    const std::size_t got = source_->read(0, head, sizeof head);
    if (!isBtrieveHeader(head, got))
        fail(ErrorCode::NotADatabase, "The file " + quote(name()) + " is not a Btrieve file.");
    info_.v6 = head[0] == 'F';
    info_.version = info_.v6 ? 6 : 5;
    info_.pageSize = u16(head + 8);
    if (info_.v6 && (!validPageSize(info_.pageSize, true) || u16(head + 0x18) == 0 ||
                     u16(head + 0x18) > info_.pageSize - pageHeader))
        fail(ErrorCode::NotSupported, "The Btrieve file " + quote(name()) +
                                          " was written by a version after 6.x, whose file control record Orvane "
                                          "cannot read (it reads Btrieve 5.x and 6.x files).");
    if (!info_.v6) {
        // Byte 7 holds the version of 5.x and earlier files; the dictionary
        // utilities write 0xFC there.
        const std::uint8_t code = head[7];
        if (head[6] != 0 || !(code == 3 || code == 4 || code == 5 || code == 0xFC)) {
            char text[8];
            std::snprintf(text, sizeof text, "%02X%02X", head[6], head[7]);
            fail(ErrorCode::NotSupported, "The Btrieve file " + quote(name()) + " has the version code 0x" + text +
                                              ", which Orvane cannot read (it reads Btrieve 5.x and 6.x files).");
        }
    }
    if (source_->size() < 2u * info_.pageSize) damaged("it is shorter than its first two pages");
    pageLimit_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(source_->size() / info_.pageSize, 0xFFFFFFu));

    // 6.x keeps two FCRs; the current one has the higher usage count.
    std::vector<std::uint8_t> fcr(info_.pageSize);
    Page other;
    const std::uint8_t* first = loadPage(data_, 0);
    std::memcpy(fcr.data(), first, info_.pageSize);
    if (info_.v6) {
        const std::uint8_t* second = loadPage(other, info_.pageSize);
        if (second[0] == 'F' && second[1] == 'C' && u32(second + 4) > u32(fcr.data() + 4)) {
            std::memcpy(fcr.data(), second, info_.pageSize);
            fcrOffset_ = info_.pageSize;
        }
        if (u16(fcr.data() + 8) != info_.pageSize) damaged("its two file control records disagree on the page size");
    }
    data_ = Page();
    const std::uint8_t* f = fcr.data();

    info_.recordLength = u16(f + 0x16);
    info_.physicalLength = u16(f + 0x18);
    info_.recordCount = swappedU32(f + 0x1A);
    const std::uint16_t userFlags = u16(f + 0x106);
    const std::uint8_t variableFlag = f[0x38];
    if (info_.v6 && (userFlags & 0x0800))
        fail(ErrorCode::NotSupported, "The Btrieve file " + quote(name()) +
                                          " keeps its variable parts in allocation tables of their own (a 6.x "
                                          "option), which Orvane cannot read yet.");
    if (userFlags & 0x0008) {
        info_.layout = RecordLayout::Compressed;
    } else if (variableFlag || (userFlags & 0x0001)) {
        info_.layout = (variableFlag == 0xFD || (userFlags & 0x0002)) ? RecordLayout::VariableTruncated
                                                                       : RecordLayout::Variable;
    }

    // The slot must hold what the layout puts in it.
    std::size_t need = info_.v6 ? 2 : 0;
    switch (info_.layout) {
    case RecordLayout::Fixed: need += info_.recordLength; break;
    case RecordLayout::Variable: need += info_.recordLength + 4u; break;
    case RecordLayout::VariableTruncated: need += info_.recordLength + 4u; break;
    case RecordLayout::Compressed: need += 4; break;  // the pointer to the compressed body
    }
    // A 5.x slot holds at least the link of the free-record chain.
    need = std::max<std::size_t>(need, 4);
    if (info_.layout != RecordLayout::Compressed && info_.recordLength == 0)
        damaged("its file control record gives a record length of 0");
    if (info_.physicalLength < need || info_.physicalLength > info_.pageSize - pageHeader)
        damaged("the record length " + std::to_string(info_.recordLength) + " disagrees with the slot length " +
                std::to_string(info_.physicalLength) + " in its file control record");
    slotsPerPage_ = static_cast<std::uint32_t>((info_.pageSize - pageHeader) / info_.physicalLength);

    readKeys(f);
    if (!info_.v6) {
        readFreeList(f);
        // 6.x writers do not all keep the page count, 5.x ones do.
        const std::uint32_t pages = swappedU32(f + 0x26);
        if (pages > pageLimit_)
            info_.notices.push_back("it ends after page " + std::to_string(pageLimit_) + " of the " +
                                    std::to_string(pages) + " its file control record counts, so records may be missing");
    }
    if (source_->size() % info_.pageSize != 0) info_.notices.push_back("its last page is incomplete");
}

void BtrieveFile::readKeys(const std::uint8_t* fcr)
{
    const std::size_t keyCount = info_.v6 ? fcr[0x14] : u16(fcr + 0x14);
    if (keyCount > 119) damaged("its file control record names " + std::to_string(keyCount) + " keys");
    std::size_t segments = 0;
    std::size_t at = 0x110;
    for (std::size_t k = 0; k < keyCount; ++k) {
        if (info_.v6) {
            // The key attribute table holds the offset of each key's first segment.
            const std::size_t kat = u16(fcr + 0x78) + 2 * k;
            if (kat + 2 > info_.pageSize) damaged("its key table lies outside the file control record");
            at = u16(fcr + kat);
        }
        Key key;
        for (;;) {
            if (at + keySpecLength > info_.pageSize || ++segments > maxSegments)
                damaged("its key specifications run past the file control record");
            const std::uint8_t* s = fcr + at;
            KeySegment seg;
            seg.flags = u16(s + 0x08);
            seg.offset = u16(s + 0x14);
            seg.length = u16(s + 0x16);
            seg.type = (seg.flags & keyflag::ExtendedType) ? s[0x1C] : ((seg.flags & keyflag::OldBinary) ? 14 : 0);
            if (info_.v6) {
                // 6.x counts positions from the slot's usage count.
                if (seg.offset < 2) damaged("a key begins before the record");
                seg.offset = static_cast<std::uint16_t>(seg.offset - 2);
            }
            key.segments.push_back(seg);
            at += keySpecLength;
            if (!(seg.flags & keyflag::Segmented)) break;
        }
        info_.keys.push_back(std::move(key));
    }
}

void BtrieveFile::readFreeList(const std::uint8_t* fcr)
{
    // Deleted records are chained from the FCR, each starting with the file
    // offset of the next. More links than slots in the file means a loop.
    const std::uint64_t limit = source_->size() / info_.physicalLength + 1;
    std::uint32_t at = swappedU32(fcr + 0x10);
    while (at != 0xFFFFFFFFu && freeSlots_.size() < limit) {
        std::uint8_t link[4];
        if (at < info_.pageSize || source_->read(at, link, 4) != 4) break;  // a chain past the end: stop there
        freeSlots_.push_back(at);
        at = swappedU32(link);
    }
    std::sort(freeSlots_.begin(), freeSlots_.end());
}

const BtrieveFile::PatPair* BtrieveFile::patPair(std::uint32_t index)
{
    const std::uint64_t ps = info_.pageSize;
    const std::uint64_t region = (ps / 4) * ps;  // a pair and the pages it maps
    while (pats_.size() <= index && !patsComplete_) {
        const std::uint32_t k = static_cast<std::uint32_t>(pats_.size());
        const std::uint64_t grid = 2 * ps + k * region;
        const std::uint64_t expected = k == 0 ? grid : pats_.back().base + region;
        // A pair normally follows the one before by a whole region; the engine
        // that writes them leaves a gap of a few kilobytes before some, so
        // look a little further.
        bool found = false;
        for (std::uint64_t at = expected; at <= expected + 8192; at += 512) {
            std::uint8_t a[8], b[8];
            if (source_->read(at, a, 8) != 8 || source_->read(at + ps, b, 8) != 8) break;
            auto isPat = [&](const std::uint8_t* p) { return p[0] == 'P' && p[1] == 'P' && u16(p + 2) == k + 1; };
            if (isPat(a) && isPat(b)) {
                PatPair pair;
                pair.base = at;
                pair.offset = u32(b + 4) > u32(a + 4) ? at + ps : at;
                pair.shift = static_cast<std::int64_t>(at - grid);
                pats_.push_back(pair);
                found = true;
                break;
            }
        }
        if (!found) patsComplete_ = true;
    }
    if (index < pats_.size()) return &pats_[index];
    return nullptr;
}

std::uint64_t BtrieveFile::physicalOffset(std::uint32_t physicalPage) const
{
    const std::uint64_t ps = info_.pageSize;
    std::int64_t shift = 0;
    if (physicalPage >= 2 && !pats_.empty()) {
        std::size_t k = (physicalPage - 2) / (ps / 4);
        shift = pats_[std::min(k, pats_.size() - 1)].shift;
    }
    return physicalPage * ps + static_cast<std::uint64_t>(shift);
}

bool BtrieveFile::mapLogical(std::uint32_t logical, std::uint64_t& offset, std::uint8_t& type)
{
    if (logical == 0) return false;
    const std::uint32_t perTable = info_.pageSize / 4 - 2;
    const PatPair* pair = patPair((logical - 1) / perTable);
    if (!pair) return false;
    const std::uint64_t tableOffset = pair->offset;
    const std::uint8_t* table = loadPage(pat_, tableOffset);
    const std::uint8_t* e = table + 8 + 4 * ((logical - 1) % perTable);
    type = e[1];
    const std::uint32_t physical = static_cast<std::uint32_t>(e[0]) << 16 | static_cast<std::uint32_t>(e[3]) << 8 | e[2];
    if (type == 0 || physical == 0 || physical == 0xFFFFFF) return false;
    if (physical >= pageLimit_ + 16)
        damaged("its allocation table points logical page " + std::to_string(logical) + " past the end of the file");
    offset = physicalOffset(physical);
    return true;
}

const std::uint8_t* BtrieveFile::dataPage(std::uint32_t page)
{
    if (page == 0 || page >= pageLimit_) return nullptr;
    if (info_.v6) {
        std::uint64_t offset = 0;
        std::uint8_t type = 0;
        if (!mapLogical(page, offset, type) || type != 'D') return nullptr;
        return loadPage(data_, offset);
    }
    const std::uint8_t* p = loadPage(data_, static_cast<std::uint64_t>(page) * info_.pageSize);
    // A data page's usage count has its high bit set.
    return (p[5] & 0x80) ? p : nullptr;
}

bool BtrieveFile::slotUsed(const std::uint8_t* page, std::uint32_t pageNo, std::uint32_t slot) const
{
    const std::uint8_t* s = page + pageHeader + static_cast<std::size_t>(slot) * info_.physicalLength;
    if (info_.v6) return u16(s) != 0;  // a slot's usage count
    const std::uint64_t at = static_cast<std::uint64_t>(pageNo) * info_.pageSize + pageHeader +
                             static_cast<std::uint64_t>(slot) * info_.physicalLength;
    if (std::binary_search(freeSlots_.begin(), freeSlots_.end(), at)) return false;
    // Slots never used, and deleted ones, hold at most a link to another
    // deleted slot in their first four bytes, and zeros after it. A record
    // whose bytes after the fourth are all zero is told apart by those four:
    // they are then no such link.
    if (info_.layout == RecordLayout::Compressed) return !allZero(s, info_.physicalLength);
    if (!allZero(s + 4, info_.physicalLength - 4u)) return true;
    const std::uint32_t link = swappedU32(s);
    return !(link == 0 || link == 0xFFFFFFFFu || isSlotOffset(link));
}

bool BtrieveFile::isSlotOffset(std::uint64_t offset) const
{
    const std::uint64_t inPage = offset % info_.pageSize;
    return offset / info_.pageSize >= 1 && offset < source_->size() && inPage >= pageHeader &&
           (inPage - pageHeader) % info_.physicalLength == 0 &&
           (inPage - pageHeader) / info_.physicalLength < slotsPerPage_;
}

bool BtrieveFile::holdsRecord(RecordPos pos)
{
    if (pos.slot >= slotsPerPage_) return false;
    const std::uint8_t* p = dataPage(pos.page);
    return p && slotUsed(p, pos.page, pos.slot);
}

std::optional<RecordPos> BtrieveFile::scanForward(std::uint32_t page, std::uint32_t slot)
{
    for (; page < pageLimit_; ++page, slot = 0) {
        const std::uint8_t* p = dataPage(page);
        if (!p) continue;
        for (; slot < slotsPerPage_; ++slot)
            if (slotUsed(p, page, slot)) return RecordPos{page, slot};
    }
    return std::nullopt;
}

std::optional<RecordPos> BtrieveFile::scanBackward(std::uint32_t page, std::uint32_t slot)
{
    for (;; slot = slotsPerPage_ - 1) {
        if (page == 0) return std::nullopt;
        if (page < pageLimit_) {
            if (const std::uint8_t* p = dataPage(page)) {
                for (std::uint32_t s = std::min(slot, slotsPerPage_ - 1) + 1; s-- > 0;)
                    if (slotUsed(p, page, s)) return RecordPos{page, s};
            }
        }
        --page;
    }
}

std::optional<RecordPos> BtrieveFile::first() { return scanForward(1, 0); }

std::optional<RecordPos> BtrieveFile::last()
{
    if (pageLimit_ == 0) return std::nullopt;
    return scanBackward(pageLimit_ - 1, slotsPerPage_ - 1);
}

std::optional<RecordPos> BtrieveFile::next(RecordPos from)
{
    if (from.slot + 1 < slotsPerPage_) return scanForward(from.page, from.slot + 1);
    return scanForward(from.page + 1, 0);
}

std::optional<RecordPos> BtrieveFile::previous(RecordPos from)
{
    if (from.slot > 0) return scanBackward(from.page, std::min(from.slot - 1, slotsPerPage_ - 1));
    if (from.page == 0) return std::nullopt;
    return scanBackward(from.page - 1, slotsPerPage_ - 1);
}

void BtrieveFile::appendFragments(const std::uint8_t* first, std::vector<std::uint8_t>& out)
{
    std::uint8_t ptr[4];
    std::memcpy(ptr, first, 4);
    const std::size_t ps = info_.pageSize;
    const std::size_t lastEntry = (ps - 1) / 2;  // the u16 index of fragment 0's offset
    for (std::size_t n = 0;; ++n) {
        const std::uint8_t fragment = ptr[3];
        const std::uint32_t page = static_cast<std::uint32_t>(ptr[0]) << 16 | static_cast<std::uint32_t>(ptr[2]) << 8 | ptr[1];
        if (fragment == 0xFF || page == 0xFFFFFF) return;
        if (n >= maxFragments || out.size() > maxRecordBytes) damaged("a chain of record fragments does not end");
        std::uint64_t offset = 0;
        if (info_.v6) {
            std::uint8_t type = 0;
            if (!mapLogical(page, offset, type) || type != 'V')
                damaged("a record's variable part points to logical page " + std::to_string(page) +
                        ", which holds no variable data");
        } else {
            if (page == 0 || page >= pageLimit_)
                damaged("a record's variable part points to page " + std::to_string(page) + ", past the end of the file");
            offset = static_cast<std::uint64_t>(page) * ps;
        }
        const std::uint8_t* p = loadPage(fragment_, offset);
        // Fragment offsets are kept at the end of the page, growing downwards;
        // a fragment ends where the next one in use begins.
        if (fragment > lastEntry - 4) damaged("a record names fragment " + std::to_string(fragment) + " of a page");
        const std::size_t index = lastEntry - fragment;
        const std::uint16_t entry = u16(p + 2 * index);
        std::size_t endIndex = index - 1;
        while (endIndex > 3 && u16(p + 2 * endIndex) == 0xFFFF) --endIndex;
        const std::size_t begin = entry & 0x7FFF;
        const std::size_t end = u16(p + 2 * endIndex) & 0x7FFF;
        if (entry == 0xFFFF || begin < pageHeader || end < begin || end > 2 * (endIndex))
            damaged("a fragment of a record on page " + std::to_string(page) + " lies outside its page");
        std::size_t from = begin;
        const bool chained = info_.v6 || (entry & 0x8000);
        if (chained) {
            if (end - begin < 4) damaged("a fragment on page " + std::to_string(page) + " is too short for its link");
            std::memcpy(ptr, p + begin, 4);
            from += 4;
        }
        out.insert(out.end(), p + from, p + end);
        if (!chained) return;
    }
}

void BtrieveFile::readRecord(RecordPos pos, std::vector<std::uint8_t>& out)
{
    if (pos.slot >= slotsPerPage_) damaged("there is no record slot " + std::to_string(pos.slot));
    const std::uint8_t* p = dataPage(pos.page);
    if (!p) damaged("page " + std::to_string(pos.page) + " is not a data page");
    const std::uint8_t* slot = p + pageHeader + static_cast<std::size_t>(pos.slot) * info_.physicalLength;
    const std::uint8_t* rec = slot + (info_.v6 ? 2 : 0);
    switch (info_.layout) {
    case RecordLayout::Fixed: out.assign(rec, rec + info_.recordLength); return;
    case RecordLayout::Variable:
    case RecordLayout::VariableTruncated: {
        // Copy what follows the fixed part first: reading fragments may
        // replace the data page.
        std::uint8_t tail[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
        const std::size_t have = info_.physicalLength - (rec - slot) - info_.recordLength;
        std::memcpy(tail, rec + info_.recordLength, std::min<std::size_t>(have, 6));
        out.assign(rec, rec + info_.recordLength);
        appendFragments(tail, out);
        if (info_.layout == RecordLayout::VariableTruncated && have >= 6) {
            // The count of trailing blanks that were not stored.
            out.insert(out.end(), u16(tail + 4), static_cast<std::uint8_t>(' '));
        }
        return;
    }
    case RecordLayout::Compressed: {
        std::uint8_t ptr[4];
        std::memcpy(ptr, rec, 4);
        stream_.clear();
        appendFragments(ptr, stream_);
        // Runs alternate: a count and that many bytes as they are, then a
        // count and one byte repeated that many times.
        out.clear();
        std::size_t at = 0;
        bool literal = true;
        while (at + 2 <= stream_.size()) {
            const std::size_t count = u16(stream_.data() + at);
            at += 2;
            if (literal) {
                if (count > stream_.size() - at) damaged("a compressed record runs past its end");
                out.insert(out.end(), stream_.begin() + static_cast<std::ptrdiff_t>(at),
                           stream_.begin() + static_cast<std::ptrdiff_t>(at + count));
                at += count;
            } else {
                if (at >= stream_.size()) damaged("a compressed record runs past its end");
                out.insert(out.end(), count, stream_[at]);
                at += 1;
            }
            if (out.size() > maxRecordBytes) damaged("a compressed record does not end");
            literal = !literal;
        }
        return;
    }
    }
}

} // namespace orvane::engine::btrieve
