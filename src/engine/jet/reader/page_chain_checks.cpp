// The page chains and counts of an Access file walked as mdbtools walks
// them, every step checked against the file: its table-definition reader
// goes on to the page named by bytes 4-7 of each definition page for as long
// as its counts ask for more bytes, and its long-value reader follows the
// first four bytes of each part of a value until they are 0.
#include "engine/jet/reader/page_chain_checks.h"

#include <unordered_set>

// clang-format off
#include <glib.h>
#include <mdbtools.h>
// clang-format on

namespace orvane::engine::jet {
namespace {

constexpr unsigned char tableDefinitionPage = 0x02;
constexpr std::size_t pageHeaderSize = 8;  // type, flags, free space, next page

std::uint32_t le16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A usage map of type 0 is a start page and a bitmap after it; one of type
// 1 lists the pages that hold its bitmaps, and mdbtools ends the whole
// process when one of them cannot be read. A map of fewer bytes than its
// type's header sends mdbtools' scan off its end (an empty one is no map).
bool usageMapSound(MdbHandle* mdb, std::uint32_t pgRow, std::uint32_t pageCount)
{
    void* buf = nullptr;
    int offset = 0;
    std::size_t length = 0;
    if (mdb_find_pg_row(mdb, static_cast<int>(pgRow), &buf, &offset, &length) != 0 || !buf)
        return true;  // mdb_read_table refuses a map it cannot find
    if (length == 0 || offset < 0 || static_cast<std::size_t>(offset) + length > static_cast<std::size_t>(mdb->fmt->pg_size))
        return false;
    const auto* map = static_cast<const unsigned char*>(buf) + offset;
    if (map[0] == 0) return length >= 5;
    if (map[0] != 1) return true;  // mdbtools reads no other kind
    for (std::size_t at = 1; at + 4 <= length; at += 4) {
        const std::uint32_t page = le32(map + at);
        if (page != 0 && page >= pageCount) return false;
    }
    return true;
}

} // namespace

std::string tableDefinitionProblem(void* handle, std::uint32_t page, std::uint32_t pageCount)
{
    auto* mdb = static_cast<MdbHandle*>(handle);
    const MdbFormatConstants& fmt = *mdb->fmt;
    const auto pageSize = static_cast<std::uint64_t>(fmt.pg_size);
    const bool jet3 = mdb->f->jet_version == MDB_VER_JET3;
    if (page == 0 || page >= pageCount) return "its table definition is on a page outside the file";
    if (mdb_read_alt_pg(mdb, page) != fmt.pg_size || mdb->alt_pg_buf[0] != tableDefinitionPage)
        return "the page of its table definition is not a table definition";
    const unsigned char* first = mdb->alt_pg_buf;
    const std::uint64_t rows = le32(first + fmt.tab_num_rows_offset);
    const std::uint64_t columns = le16(first + fmt.tab_num_cols_offset);
    const std::uint64_t indexes = le32(first + fmt.tab_num_idxs_offset);
    const std::uint64_t realIndexes = le32(first + fmt.tab_num_ridxs_offset);
    const std::uint32_t usageMap = le32(first + fmt.tab_usage_map_offset);

    // The bytes the definition's pages hold, following its chain.
    std::uint64_t capacity = pageSize;
    std::unordered_set<std::uint32_t> seen{page};
    for (std::uint32_t next = le32(first + 4); next != 0;) {
        if (next >= pageCount) return "its table definition goes on to a page outside the file";
        if (!seen.insert(next).second) return "the pages of its table definition go round in a loop";
        if (mdb_read_alt_pg(mdb, next) != fmt.pg_size || mdb->alt_pg_buf[0] != tableDefinitionPage)
            return "its table definition goes on to a page that is not part of it";
        capacity += pageSize - pageHeaderSize;
        next = le32(mdb->alt_pg_buf + 4);
    }

    // The least each count takes of the definition: an entry a real index
    // and a field, each field's name length, then each real index's columns
    // and each index's entry with its name length.
    const std::uint64_t nameLength = jet3 ? 1 : 2;
    const std::uint64_t realIndexColumns = jet3 ? 39 : 52;
    const std::uint64_t indexEntry = jet3 ? 20 : 28;
    const std::uint64_t needed = fmt.tab_cols_start_offset + realIndexes * (fmt.tab_ridx_entry_size + realIndexColumns) +
                                 columns * (fmt.tab_col_entry_size + nameLength) + indexes * (indexEntry + nameLength);
    if (needed > capacity)
        return "its table definition counts more fields or indexes than its pages hold";
    // Each row takes at least its two-byte place in a data page's row list.
    if (rows > std::uint64_t(pageCount) * (pageSize / 2)) return "its table definition counts more records than the file can hold";
    if (!usageMapSound(mdb, usageMap, pageCount)) return "its map of data pages is cut short or names a page outside the file";
    return {};
}

bool longValueChainEnds(void* handle, const std::uint8_t* header, std::uint32_t pageCount)
{
    auto* mdb = static_cast<MdbHandle*>(handle);
    const std::uint32_t flags = le32(header) & 0xc0000000u;
    if (flags != 0) return true;  // held in the record, or in one part
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t pgRow = le32(header + 4); pgRow != 0;) {
        const std::uint32_t page = pgRow >> 8;
        if (page == 0 || page >= pageCount || !seen.insert(pgRow).second) return false;
        void* buf = nullptr;
        int offset = 0;
        std::size_t length = 0;
        if (mdb_find_pg_row(mdb, static_cast<int>(pgRow), &buf, &offset, &length) != 0 || !buf) return true;  // the library stops here too
        if (length < 4 || offset < 0 || static_cast<std::size_t>(offset) + length > static_cast<std::size_t>(mdb->fmt->pg_size))
            return true;
        pgRow = le32(static_cast<const unsigned char*>(buf) + offset);
    }
    return true;
}

} // namespace orvane::engine::jet
