// Btrieve files put together page by page, as the format describes them.
#include "btrieve_writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace orvane::test::btrieve {

void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    put16(p, static_cast<std::uint16_t>(v));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

Bytes text(const std::string& s, std::size_t size, char pad)
{
    Bytes b(size, static_cast<std::uint8_t>(pad));
    std::memcpy(b.data(), s.data(), std::min(s.size(), size));
    return b;
}

namespace {

constexpr std::size_t header = 6;

// Two 16-bit words, the high one first.
void putSwapped(std::uint8_t* p, std::uint32_t v)
{
    put16(p, static_cast<std::uint16_t>(v >> 16));
    put16(p + 2, static_cast<std::uint16_t>(v));
}

void putPointer(std::uint8_t* p, std::uint32_t page, std::uint8_t fragment)
{
    p[0] = static_cast<std::uint8_t>(page >> 16);
    p[1] = static_cast<std::uint8_t>(page);
    p[2] = static_cast<std::uint8_t>(page >> 8);
    p[3] = fragment;
}

Bytes compress(const Bytes& r)
{
    // Literal runs and repeated runs, alternating, a literal run first.
    Bytes out;
    std::size_t i = 0;
    auto emit16 = [&](std::size_t n) {
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
    };
    while (i < r.size()) {
        std::size_t lit = i;
        while (lit < r.size()) {
            std::size_t run = 1;
            while (lit + run < r.size() && r[lit + run] == r[lit]) ++run;
            if (run >= 4) break;
            lit += run;
        }
        emit16(lit - i);
        out.insert(out.end(), r.begin() + static_cast<std::ptrdiff_t>(i), r.begin() + static_cast<std::ptrdiff_t>(lit));
        i = lit;
        if (i >= r.size()) break;
        std::size_t run = 1;
        while (i + run < r.size() && r[i + run] == r[i]) ++run;
        emit16(run);
        out.push_back(r[i]);
        i += run;
    }
    return out;
}

class Builder {
public:
    Builder(const FileShape& s) : s_(s), ps_(s.pageSize) {}

    Bytes build(const std::vector<Bytes>& records)
    {
        const bool v6 = s_.version == 6;
        reserved_ = v6 ? 4 : 1;
        switch (s_.layout) {
        case Layout::Fixed: prl_ = static_cast<std::uint16_t>(s_.recordLength + (v6 ? 2 : 4)); break;
        case Layout::Variable: prl_ = static_cast<std::uint16_t>(s_.recordLength + 4 + (v6 ? 2 : 0)); break;
        case Layout::Truncated: prl_ = static_cast<std::uint16_t>(s_.recordLength + 6 + (v6 ? 2 : 0)); break;
        case Layout::Compressed: prl_ = static_cast<std::uint16_t>(5 + (v6 ? 2 : 0)); break;
        }
        slots_ = (ps_ - header) / prl_;
        std::uint32_t freeHead = 0xFFFFFFFF;
        std::uint64_t lastFree = 0;
        std::size_t n = 0;
        for (const Bytes& r : records) {
            if (s_.deleteEveryThird && slotIndex_ % 3 == 2) {
                std::uint8_t* slot = newSlot();
                const std::uint64_t at = slotOffset_;
                putSwapped(slot, 0xFFFFFFFF);
                if (freeHead == 0xFFFFFFFF) freeHead = static_cast<std::uint32_t>(at);
                else putSwapped(page(static_cast<std::uint32_t>(lastFree / ps_)).data() + lastFree % ps_, static_cast<std::uint32_t>(at));
                lastFree = at;
            }
            std::uint8_t* slot = newSlot();
            std::uint8_t* rec = slot + (v6 ? 2 : 0);
            if (v6) put16(slot, 1);
            if (s_.layout == Layout::Fixed) {
                std::memcpy(rec, r.data(), std::min<std::size_t>(r.size(), s_.recordLength));
            } else if (s_.layout == Layout::Compressed) {
                placeVariable(compress(r), rec);
            } else {
                std::memcpy(rec, r.data(), s_.recordLength);
                Bytes tail(r.begin() + s_.recordLength, r.end());
                std::uint16_t blanks = 0;
                if (s_.layout == Layout::Truncated)
                    while (!tail.empty() && tail.back() == ' ') tail.pop_back(), ++blanks;
                // Before the variable part: placing it may add pages and move this one.
                if (s_.layout == Layout::Truncated) put16(rec + s_.recordLength + 4, blanks);
                placeVariable(tail, rec + s_.recordLength);
            }
            ++n;
        }
        std::uint32_t count = s_.recordCount == ~0u ? static_cast<std::uint32_t>(n) : s_.recordCount;
        return v6 ? finish6(count) : finish5(count, freeHead);
    }

private:
    std::uint32_t newPage(bool data)
    {
        pages_.emplace_back(ps_, 0);
        const std::uint32_t number = static_cast<std::uint32_t>(pages_.size() - 1 + reserved_);
        Bytes& p = pages_.back();
        if (s_.version == 6) {
            const std::uint32_t logical = number - 3;
            p[0] = static_cast<std::uint8_t>(logical >> 16);
            p[1] = data ? 'D' : 'V';
            p[2] = static_cast<std::uint8_t>(logical);
            p[3] = static_cast<std::uint8_t>(logical >> 8);
            put16(p.data() + 4, data ? 0x8001 : 0x0001);
        } else {
            putSwapped(p.data(), number);
            put16(p.data() + 4, data ? 0x8001 : 0x0001);
        }
        types_.push_back(data ? 'D' : 'V');
        return number;
    }
    // The number of a page as records point to it: physical in 5.x, logical in 6.x.
    std::uint32_t pointerNumber(std::uint32_t number) const { return s_.version == 6 ? number - 3 : number; }
    Bytes& page(std::uint32_t number) { return pages_[number - reserved_]; }

    std::uint8_t* newSlot()
    {
        if (dataPage_ == 0 || slotInPage_ == slots_) {
            dataPage_ = newPage(true);
            slotInPage_ = 0;
        }
        const std::size_t at = header + slotInPage_ * prl_;
        slotOffset_ = static_cast<std::uint64_t>(dataPage_) * ps_ + at;
        ++slotInPage_;
        ++slotIndex_;
        // Pages may move as the vector grows: callers use the pointer at once.
        return page(dataPage_).data() + at;
    }

    // Writes a variable part into variable pages and its pointer to `ptr`.
    void placeVariable(const Bytes& body, std::uint8_t* ptr)
    {
        const std::size_t slotAt = ptr - page(dataPage_).data();
        const std::uint32_t slotPage = dataPage_;
        if (body.empty()) {
            std::memset(ptr, 0xFF, 4);
            return;
        }
        const bool v6 = s_.version == 6;
        const std::size_t maxPiece = ps_ - header - 4 - 16;
        struct Piece { std::uint32_t page; std::uint8_t fragment; std::size_t at; };
        std::vector<Piece> pieces;
        for (std::size_t from = 0; from < body.size();) {
            const std::size_t len = std::min(maxPiece, body.size() - from);
            const bool last = from + len == body.size();
            const std::size_t need = len + ((v6 || !last) ? 4 : 0);
            if (varPage_ == 0 || varFree_ + need + 2 * (varFragments_ + 2) > ps_ || varFragments_ >= 200) {
                varPage_ = newPage(false);
                varFree_ = header;
                varFragments_ = 0;
            }
            Bytes& p = page(varPage_);
            const std::size_t at = varFree_;
            std::uint16_t entry = static_cast<std::uint16_t>(at);
            std::size_t dataAt = at;
            if (v6 || !last) {
                std::memset(p.data() + at, 0xFF, 4);  // the link, set below
                dataAt += 4;
                if (!v6) entry |= 0x8000;
            }
            std::memcpy(p.data() + dataAt, body.data() + from, len);
            varFree_ = dataAt + len;
            put16(p.data() + ps_ - 2 - 2 * varFragments_, entry);
            put16(p.data() + ps_ - 2 - 2 * (varFragments_ + 1), static_cast<std::uint16_t>(varFree_));
            pieces.push_back({varPage_, static_cast<std::uint8_t>(varFragments_), at});
            ++varFragments_;
            from += len;
        }
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
            putPointer(page(pieces[i].page).data() + pieces[i].at, pointerNumber(pieces[i + 1].page), pieces[i + 1].fragment);
        putPointer(page(slotPage).data() + slotAt, pointerNumber(pieces[0].page), pieces[0].fragment);
    }

    void fcrCommon(std::uint8_t* f, std::uint32_t count)
    {
        put16(f + 8, ps_);
        put16(f + 0x16, s_.recordLength);
        put16(f + 0x18, prl_);
        putSwapped(f + 0x1A, count);
        putSwapped(f + 0x26, static_cast<std::uint32_t>(pages_.size() + reserved_));
        std::uint16_t user = 0;
        if (s_.layout == Layout::Variable) f[0x38] = 0xFF, user |= 0x1;
        if (s_.layout == Layout::Truncated) f[0x38] = 0xFD, user |= 0x3;
        if (s_.layout == Layout::Compressed) user |= 0x8;
        put16(f + 0x106, user);
        std::size_t keyCount = 0;
        std::size_t at = 0x110;
        std::vector<std::uint16_t> firsts;
        bool startOfKey = true;
        for (const KeySpec& k : s_.keys) {
            if (at + 0x1E > ps_) throw std::runtime_error("too many key segments for the page");
            if (startOfKey) firsts.push_back(static_cast<std::uint16_t>(at)), ++keyCount;
            std::uint8_t* shape = f + at;
            put16(shape + 8, static_cast<std::uint16_t>(k.flags | (k.segmentOfNext ? 0x10 : 0)));
            put16(shape + 0x14, static_cast<std::uint16_t>(k.offset + (s_.version == 6 ? 2 : 0)));
            put16(shape + 0x16, k.length);
            shape[0x1C] = k.type;
            startOfKey = !k.segmentOfNext;
            at += 0x1E;
        }
        put16(f + 0x14, static_cast<std::uint16_t>(keyCount));
        if (s_.version == 6) {
            f[0x76] = static_cast<std::uint8_t>(keyCount);
            put16(f + 0x78, static_cast<std::uint16_t>(at));
            for (std::size_t i = 0; i < firsts.size(); ++i) put16(f + at + 2 * i, firsts[i]);
        }
    }

    Bytes finish5(std::uint32_t count, std::uint32_t freeHead)
    {
        Bytes out(ps_, 0);
        out[7] = s_.versionByte;
        fcrCommon(out.data(), count);
        putSwapped(out.data() + 0x10, freeHead);
        for (const Bytes& p : pages_) out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    Bytes finish6(std::uint32_t count)
    {
        // Pairs of allocation tables at page 2 and every page size / 4 pages
        // after it; the logical pages fill the physical ones between, in
        // order. A stale copy of the first data page, with other records,
        // goes at the end; only the stale table of the first pair and the
        // stale FCR lead to it.
        const std::uint32_t region = ps_ / 4u;
        const std::uint32_t perTable = region - 2u;
        auto isTable = [&](std::uint32_t p) { return p >= 2 && (p - 2) % region < 2; };
        std::vector<std::uint32_t> physical;
        std::uint32_t next = 2;
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            while (isTable(next)) ++next;
            physical.push_back(next++);
        }
        const std::uint32_t logicalPages = static_cast<std::uint32_t>(pages_.size());
        const std::uint32_t pairs = std::max<std::uint32_t>(1, (logicalPages + perTable - 1) / perTable);
        std::uint32_t end = std::max(next, 2 + (pairs - 1) * region + 2);
        const std::uint32_t stalePhysical = end++;
        Bytes out(static_cast<std::size_t>(end) * ps_, 0);

        Bytes stale = logicalPages ? pages_.front() : Bytes(ps_, 0);
        for (std::size_t i = header; i + prl_ <= stale.size(); i += prl_)
            if (stale[i] | stale[i + 1]) std::memset(stale.data() + i + 2, 'Z', prl_ - 2u);
        std::memcpy(out.data() + static_cast<std::size_t>(stalePhysical) * ps_, stale.data(), ps_);
        for (std::size_t i = 0; i < pages_.size(); ++i)
            std::memcpy(out.data() + static_cast<std::size_t>(physical[i]) * ps_, pages_[i].data(), ps_);

        for (int copy = 0; copy < 2; ++copy) {
            std::uint8_t* f = out.data() + copy * ps_;
            f[0] = 'F', f[1] = 'C';
            put32(f + 4, copy == 0 ? 7 : 6);  // the first is current
            fcrCommon(f, copy == 0 ? count : count + 5);
        }
        for (std::uint32_t k = 0; k < pairs; ++k) {
            for (int copy = 0; copy < 2; ++copy) {
                std::uint8_t* pat = out.data() + static_cast<std::size_t>(2 + k * region + copy) * ps_;
                pat[0] = 'P', pat[1] = 'P';
                put16(pat + 2, static_cast<std::uint16_t>(k + 1));
                put32(pat + 4, copy == 1 ? 9 : 8);  // the second is current
                for (std::uint32_t e = 0; e < perTable; ++e) {
                    const std::uint32_t l = k * perTable + e + 1;
                    if (l > logicalPages) break;
                    std::uint8_t* entry = pat + 8 + 4 * e;
                    const std::uint32_t p = (copy == 0 && l == 1) ? stalePhysical : physical[l - 1];
                    entry[0] = static_cast<std::uint8_t>(p >> 16);
                    entry[1] = static_cast<std::uint8_t>(types_[l - 1]);
                    entry[2] = static_cast<std::uint8_t>(p);
                    entry[3] = static_cast<std::uint8_t>(p >> 8);
                }
            }
        }
        return out;
    }

    const FileShape& s_;
    std::uint16_t ps_;
    std::uint16_t prl_ = 0;
    std::size_t slots_ = 0;
    std::uint32_t reserved_ = 1;  // pages before the first built one
    std::vector<Bytes> pages_;
    std::vector<char> types_;
    std::uint32_t dataPage_ = 0;
    std::size_t slotInPage_ = 0;
    std::size_t slotIndex_ = 0;
    std::uint64_t slotOffset_ = 0;
    std::uint32_t varPage_ = 0;
    std::size_t varFree_ = 0;
    std::size_t varFragments_ = 0;
};

Bytes record(const std::vector<std::pair<std::size_t, Bytes>>& parts, std::size_t size)
{
    Bytes r(size, 0);
    for (const auto& [at, b] : parts) std::memcpy(r.data() + at, b.data(), b.size());
    return r;
}

Bytes u16Bytes(std::uint16_t v)
{
    Bytes b(2);
    put16(b.data(), v);
    return b;
}

} // namespace

Bytes buildFile(const FileShape& shape, const std::vector<Bytes>& records)
{
    return Builder(shape).build(records);
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeFixedFile(const std::string& path, const FileShape& shape, std::uint64_t count,
                    const std::function<void(std::uint64_t, std::uint8_t*)>& fill)
{
    // The FCR of a file with the same layout and no records, then data pages.
    FileShape s = shape;
    s.version = 5;
    s.layout = Layout::Fixed;
    s.recordCount = static_cast<std::uint32_t>(count);
    Bytes fcr = buildFile(s, {});
    const std::uint16_t ps = s.pageSize;
    const std::size_t prl = s.recordLength + 4u;
    const std::size_t slots = (ps - header) / prl;
    const std::uint64_t pages = (count + slots - 1) / slots;
    putSwapped(fcr.data() + 0x26, static_cast<std::uint32_t>(pages + 1));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(fcr.data()), ps);
    Bytes page(ps);
    std::uint64_t n = 0;
    for (std::uint64_t p = 1; p <= pages; ++p) {
        std::fill(page.begin(), page.end(), 0);
        putSwapped(page.data(), static_cast<std::uint32_t>(p));
        put16(page.data() + 4, 0x8001);
        for (std::size_t i = 0; i < slots && n < count; ++i, ++n) fill(n, page.data() + header + i * prl);
        out.write(reinterpret_cast<const char*>(page.data()), ps);
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeDictionary(const std::string& dir, const std::vector<DictTable>& tables)
{
    FileShape files;
    files.pageSize = 1024;
    files.recordLength = 87;
    files.keys = {{0, 2, 0x0100, 1}, {2, 20, 0x0102, 0}};
    FileShape fields;
    fields.pageSize = 1024;
    fields.recordLength = 32;
    fields.keys = {{0, 2, 0x0100, 1}, {2, 2, 0x0101, 1}};
    FileShape indexes;
    indexes.pageSize = 1024;
    indexes.recordLength = 10;
    indexes.keys = {{0, 2, 0x0101, 1}};
    for (FileShape* s : {&files, &fields, &indexes}) s->versionByte = 0xFC;

    std::vector<Bytes> fileRows, fieldRows, indexRows;
    std::uint16_t fieldId = 0;
    std::uint16_t fileId = 0;
    for (const auto& t : tables) {
        ++fileId;
        fileRows.push_back(record({{0, u16Bytes(fileId)}, {2, text(t.name, 20)}, {22, text(t.location, 64)}, {86, Bytes{t.flags}}}, 87));
        std::vector<std::pair<std::string, std::uint16_t>> ids;
        for (const auto& f : t.fields) {
            ++fieldId;
            ids.emplace_back(f.name, fieldId);
            fieldRows.push_back(record({{0, u16Bytes(fieldId)},
                                        {2, u16Bytes(fileId)},
                                        {4, text(f.name, 20)},
                                        {24, Bytes{f.type}},
                                        {25, u16Bytes(f.offset)},
                                        {27, u16Bytes(f.size)},
                                        {29, Bytes{f.decimals}}},
                                       32));
        }
        for (const auto& i : t.indexes) {
            std::uint16_t id = 0;
            for (const auto& [name, fid] : ids)
                if (name == i.field) id = fid;
            indexRows.push_back(record({{0, u16Bytes(fileId)}, {2, u16Bytes(id)}, {4, u16Bytes(i.number)},
                                        {6, u16Bytes(i.part)}, {8, u16Bytes(i.flags)}},
                                       10));
        }
    }
    writeFile(dir + "/FILE.DDF", buildFile(files, fileRows));
    writeFile(dir + "/FIELD.DDF", buildFile(fields, fieldRows));
    writeFile(dir + "/INDEX.DDF", buildFile(indexes, indexRows));
}

} // namespace orvane::test::btrieve
