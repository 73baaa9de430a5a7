// Reading Access files with mdbtools' library. This code runs only in the
// reader process: the library trusts the file, so a hostile file can crash
// it, and the driver then reports the file as damaged. What this code adds
// to the library checks every offset it takes from the file itself.
#include "engine/jet/reader/jet_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

// clang-format off
#include <glib.h>
#include <mdbtools.h>
// clang-format on

#include "engine/decimal_text.h"
#include "engine/error.h"
#include "engine/jet/reader/jet_text.h"
#include "engine/jet/reader/jet_values.h"
#include "engine/jet/reader/page_chain_checks.h"
#include "engine/jet/reader/property_blocks.h"
#include "engine/names.h"

namespace orvane::engine::jet {
namespace {

MdbHandle* H(void* p) { return static_cast<MdbHandle*>(p); }

// Reads MSysObjects' property values as mdb_read_catalog does and checks
// each before mdbtools parses it; false when one would keep its parser going
// round for ever, or when the page chain of one loops. What cannot be read
// here is left to mdb_read_catalog.
bool cataloguePropertiesSound(MdbHandle* mdb, std::uint32_t pageCount)
{
    MdbCatalogEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.mdb = mdb;
    entry.object_type = MDB_TABLE;
    entry.table_pg = 2;  // where MSysObjects' definition always is
    std::snprintf(entry.object_name, sizeof entry.object_name, "%s", "MSysObjects");
    MdbTableDef* table = mdb_read_table(&entry);
    if (!table) return true;
    bool sound = true;
    if (mdb_read_columns(table)) {
        std::vector<char> bound(std::max<std::size_t>(mdb->bind_size, MDB_BIND_SIZE));
        int length = 0;
        int column = mdb_bind_column_by_name(table, const_cast<gchar*>("LvProp"), bound.data(), &length);
        if (column > 0) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, column - 1));
            mdb_rewind_table(table);
            while (sound && mdb_fetch_row(table)) {
                if (length <= 0) continue;
                if (!longValueChainEnds(mdb, reinterpret_cast<const std::uint8_t*>(bound.data()), pageCount)) {
                    sound = false;
                    break;
                }
                std::size_t size = 0;
                void* kkd = mdb_ole_read_full(mdb, col, &size);
                if (kkd) sound = propertyBlocksEnd(static_cast<const std::uint8_t*>(kkd), size);
                std::free(kkd);
            }
        }
    }
    mdb_free_tabledef(table);
    return sound;
}

constexpr int deletedFlag = 0x4000;
// Column types newer than libmdb: Large Number (Access 2016 and later), an
// 8-byte little-endian signed integer.
constexpr int jetBigInt = 0x13;
// Date/Time Extended (Access 2019): 42 bytes of ASCII digits, jet_values.h.
constexpr int jetExtendedDateTime = 0x14;
// Bits of a Jet4/ACE column's extra flags (byte 16 of its descriptor) that
// mark a calculated column (Access 2010 and later).
constexpr int calculatedFlags = 0xC0;
constexpr std::size_t extraFlagsAt = 16;
// A calculated Text column's stored size includes its result's wrapper.
constexpr int calculatedWrapperSize = 23;
constexpr int offsetMask = 0x1fff;

std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Jet stores dates as OLE automation dates: before 1899-12-30 the whole
// part counts days backwards while the fraction still counts the time
// forwards. The engine's serial is linear throughout.
double oleDateToLinear(double d)
{
    if (d >= 0 || !std::isfinite(d)) return d;
    double whole = std::ceil(d);
    return whole + (whole - d);
}

std::string guidText(const unsigned char* k)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", k[3], k[2],
                  k[1], k[0], k[5], k[4], k[7], k[6], k[8], k[9], k[10], k[11], k[12], k[13], k[14], k[15]);
    return buf;
}

FieldDef mapColumn(const MdbColumn* col, bool jet3, ColumnCodec& codec)
{
    FieldDef f;
    f.name = col->name;
    codec.mdbType = col->col_type;
    codec.size = col->col_size;
    codec.scale = col->col_scale;
    switch (col->col_type) {
    case MDB_BOOL: f.type = type::Boolean; f.size = 1; break;
    case MDB_BYTE: f.type = type::Byte; f.size = 1; break;
    case MDB_INT: f.type = type::Integer; f.size = 2; break;
    case MDB_LONGINT:
        f.type = type::Long;
        f.size = 4;
        if (col->is_long_auto) f.attributes = attr::Counter;
        break;
    case MDB_MONEY: f.type = type::Currency; f.size = 8; break;
    case MDB_FLOAT: f.type = type::Single; f.size = 4; break;
    case MDB_DOUBLE: f.type = type::Double; f.size = 8; break;
    case MDB_DATETIME: f.type = type::DateTime; f.size = 8; break;
    case MDB_BINARY: f.type = type::FixedBinary; f.size = col->col_size; break;
    case MDB_TEXT: f.type = type::Text; f.size = jet3 ? col->col_size : col->col_size / 2; break;
    case MDB_OLE: f.type = type::Binary; f.size = 0; break;
    case MDB_MEMO: f.type = type::Memo; f.size = 0; break;
    case MDB_REPID: f.type = type::Text; f.size = 38; break;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    case MDB_NUMERIC:
        // libmdb swaps the two bytes: its col_scale holds the precision and
        // its col_prec the scale (Access's default Decimal, 18 digits with
        // none after the point, reads as col_scale 18, col_prec 0).
        f.type = type::Decimal;
        f.size = std::clamp(col->col_scale, 1, maxDecimalPrecision);
        f.scale = std::clamp(col->col_prec, 0, f.size);
        codec.scale = f.scale;
        break;
    case jetBigInt: f.type = type::BigInt; f.size = 8; break;
    // Text, as no Date/Time holds 100 nanoseconds: "2021-06-14 12:45:00.1234567".
    case jetExtendedDateTime: f.type = type::Text; f.size = 27; break;
    case MDB_COMPLEX: f.type = type::Long; f.size = 4; break;  // the id of the attachment / multi-value rows
    default: f.type = type::Binary; f.size = 0; break;
    }
    if (f.type == type::Text && (f.size <= 0 || f.size > 255)) f.size = 255;
    return f;
}

// Whether the column descriptors of a table carry the row's column numbers
// (libmdb's row_col_num, distinct for every column). Tables that Access
// 2007 and later write leave that number 0 in every descriptor; their index
// keys and flags name a column by its column number (libmdb's col_num).
bool hasRowColumnNumbers(MdbTableDef* t)
{
    std::vector<bool> seen(t->num_cols, false);
    for (unsigned i = 0; i < t->num_cols; ++i) {
        const int n = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i))->row_col_num;
        if (n < 0 || static_cast<unsigned>(n) >= t->num_cols || seen[n]) return false;
        seen[n] = true;
    }
    return true;
}

int columnNumber(MdbTableDef* t, const MdbColumn* col)
{
    return hasRowColumnNumbers(t) ? col->row_col_num : col->col_num;
}

// The column an index key names. The key holds the column's number in the
// row, which counts deleted columns too (libmdb's row_col_num), so after a
// column was deleted it is not the column's place in the table; one-based.
const MdbColumn* indexColumn(MdbTableDef* t, int key)
{
    if (key < 1) return nullptr;
    for (unsigned i = 0; i < t->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
        if (columnNumber(t, col) == key - 1) return col;
    }
    return nullptr;
}

// Which columns of a Jet4/ACE table are calculated, by their place in
// libmdb's column list. libmdb does not keep the descriptors' extra flags,
// so they are read from the table definition pages (into libmdb's second
// page buffer, which no cursor uses), matched by the column's row number.
std::vector<bool> calculatedColumns(MdbHandle* mdb, MdbTableDef* t, std::uint32_t pageCount)
{
    std::vector<bool> out(t->num_cols, false);
    const MdbFormatConstants* fmt = mdb->fmt;
    if (mdb->f->jet_version == MDB_VER_JET3 || !t->entry || fmt->tab_col_entry_size <= extraFlagsAt) return out;
    const std::size_t pageSize = fmt->pg_size;
    std::vector<unsigned char> tdef;
    std::uint32_t pg = static_cast<std::uint32_t>(t->entry->table_pg);
    for (std::uint32_t hops = 0; pg != 0 && pg < pageCount && hops < 64; ++hops) {
        if (mdb_read_alt_pg(mdb, pg) != static_cast<ssize_t>(pageSize) || mdb->alt_pg_buf[0] != MDB_PAGE_TABLE) break;
        const unsigned char* b = mdb->alt_pg_buf;
        tdef.insert(tdef.end(), b + (tdef.empty() ? 0 : 8), b + pageSize);
        pg = le32(b + 4);
    }
    if (tdef.size() < fmt->tab_cols_start_offset) return out;
    const std::size_t first = fmt->tab_cols_start_offset + std::size_t(t->num_real_idxs) * fmt->tab_ridx_entry_size;
    for (unsigned i = 0; i < t->num_cols; ++i) {
        const std::size_t d = first + std::size_t(i) * fmt->tab_col_entry_size;
        if (d + fmt->tab_col_entry_size > tdef.size()) break;
        if (!(tdef[d + extraFlagsAt] & calculatedFlags)) continue;
        const int rowColumn = tdef[d + fmt->col_num_offset] | tdef[d + fmt->col_num_offset + 1] << 8;
        for (unsigned c = 0; c < t->num_cols; ++c)
            if (static_cast<MdbColumn*>(g_ptr_array_index(t->columns, c))->col_num == rowColumn) out[c] = true;  // the same descriptor bytes
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- JetFile

JetFile::JetFile(const std::string& path) : path_(path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(ErrorCode::FileNotFound, "Could not find the file " + quote(path) + ".");
    if (S_ISDIR(st.st_mode)) fail(ErrorCode::IsDirectory, "The name " + quote(path) + " is a directory, not a database file.");
    if (!S_ISREG(st.st_mode)) fail(ErrorCode::NotADatabase, "The name " + quote(path) + " is not a regular file, so not an Access database.");
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(ErrorCode::PermissionDenied, "The file " + quote(path) + " cannot be read: permission denied.");
    char head[0x20] = {};
    in.read(head, sizeof head);
    if (in.gcount() < static_cast<std::streamsize>(sizeof head) ||
        (std::memcmp(head + 4, "Standard Jet DB", 15) != 0 && std::memcmp(head + 4, "Standard ACE DB", 15) != 0))
        fail(ErrorCode::NotADatabase, "The file " + quote(path) + " is not an Access database.");
    const std::uint32_t version = le32(reinterpret_cast<unsigned char*>(head) + 0x14);
    const std::uint32_t pageSize = version == 0 ? 2048 : 4096;
    if (static_cast<std::uint64_t>(st.st_size) < 2ull * pageSize)
        fail(ErrorCode::DatabaseDamaged, "The Access file " + quote(path) + " is damaged: it is too short to hold a database.");
    pageCount_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size) / pageSize, UINT32_MAX));

    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb) fail(ErrorCode::DatabaseDamaged, "The Access file " + quote(path) + " is damaged: its header cannot be read.");
    mdb_ = mdb;
    const bool ace = mdb->f->jet_version >= MDB_VER_ACCDB_2007;
    auto unreadable = [&]() {
        if (ace)
            fail(ErrorCode::Encrypted, "The Access file " + quote(path) +
                                           " cannot be read: it is encrypted with a password, which Orvane cannot "
                                           "read, or it is damaged.");
        fail(ErrorCode::DatabaseDamaged,
             "The Access file " + quote(path) + " is damaged: its table catalogue cannot be read.");
    };
    // MSysObjects' definition (page 2) is read first by the library, whose
    // walk of its page chain and counts is bounded by nothing else.
    if (std::string problem = tableDefinitionProblem(mdb, 2, pageCount_); !problem.empty()) {
        mdb_close(mdb);
        mdb_ = nullptr;
        if (ace) unreadable();  // an encrypted file's pages read as noise
        fail(ErrorCode::DatabaseDamaged, "The Access file " + quote(path) + " is damaged: in its table catalogue, " + problem + ".");
    }
    if (!cataloguePropertiesSound(mdb, pageCount_)) {
        mdb_close(mdb);
        mdb_ = nullptr;
        fail(ErrorCode::DatabaseDamaged, "The Access file " + quote(path) +
                                             " is damaged: the properties in its table catalogue are broken (a "
                                             "length in them is 0 or runs past their end, or their pages go round "
                                             "in a loop).");
    }
    if (!mdb_read_catalog(mdb, MDB_ANY) || !mdb->catalog) {
        mdb_close(mdb);
        mdb_ = nullptr;
        unreadable();
    }
    bool sawCatalogue = false;
    for (unsigned i = 0; i < mdb->catalog->len; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (!e || e->object_type != MDB_TABLE) continue;
        std::string name(e->object_name, strnlen(e->object_name, sizeof e->object_name));
        if (name.empty()) continue;
        if (sameName(name, "MSysObjects")) sawCatalogue = true;
        tables_.push_back({name, mdb_is_system_table(e) != 0 || upperAscii(name).rfind("MSYS", 0) == 0, e});
    }
    if (!sawCatalogue) {
        mdb_close(mdb);
        mdb_ = nullptr;
        unreadable();
    }
    jet3Text_ = std::make_unique<CodePageDecoder>(mdb->f->code_page);
}

JetFile::~JetFile()
{
    if (mdb_) mdb_close(H(mdb_));
}

std::uint32_t JetFile::jetVersion() const { return H(mdb_)->f->jet_version; }
unsigned JetFile::codePage() const { return jet3Text_->codePage(); }
bool JetFile::isJet3() const { return H(mdb_)->f->jet_version == MDB_VER_JET3; }

std::vector<TableInfo> JetFile::tables() const
{
    std::vector<TableInfo> out;
    for (const auto& t : tables_) out.push_back({t.name, t.system});
    std::stable_sort(out.begin(), out.end(), [](const TableInfo& a, const TableInfo& b) { return nameLess(a.name, b.name); });
    return out;
}

const JetFile::TableEntry& JetFile::find(const std::string& table) const
{
    for (const auto& t : tables_)
        if (t.name == table) return t;
    for (const auto& t : tables_)
        if (sameName(t.name, table)) return t;
    fail(ErrorCode::TableNotFound, "There is no table " + quote(table) + " in the Access file " + quote(path_) + ".");
}

S_MdbTableDef* JetFile::readTable(const TableEntry& t, bool withIndexes)
{
    auto* entry = static_cast<MdbCatalogEntry*>(t.entry);
    if (std::string problem = tableDefinitionProblem(mdb_, static_cast<std::uint32_t>(entry->table_pg), pageCount_);
        !problem.empty())
        fail(ErrorCode::DatabaseDamaged, "The definition of the table " + quote(t.name) + " is damaged: " + problem + ".");
    MdbTableDef* table = mdb_read_table(entry);
    if (!table) fail(ErrorCode::DatabaseDamaged, "The definition of the table " + quote(t.name) + " is damaged and cannot be read.");
    if (!mdb_read_columns(table) || !table->columns || table->columns->len != table->num_cols) {
        mdb_free_tabledef(table);
        fail(ErrorCode::DatabaseDamaged, "The fields of the table " + quote(t.name) + " are damaged and cannot be read.");
    }
    if (withIndexes) mdb_read_indices(table);
    return table;
}

void JetFile::describe(const TableEntry& entry, S_MdbTableDef* t, std::vector<FieldDef>& fields,
                       std::vector<ColumnCodec>* codecs, bool complexIds)
{
    const std::vector<bool> calculated = calculatedColumns(H(mdb_), t, pageCount_);
    for (unsigned i = 0; i < t->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
        ColumnCodec codec;
        FieldDef f = mapColumn(col, isJet3(), codec);
        if (calculated[i]) {
            // Its stored result is read; Access computes it, nobody writes it.
            codec.calculated = true;
            f.attributes |= attr::Calculated;
            if (col->col_type == MDB_TEXT) f.size = std::clamp((col->col_size - calculatedWrapperSize) / 2, 1, 255);
            if (col->col_type == MDB_NUMERIC) f.size = maxDecimalPrecision;  // the result's own scale is kept
        }
        if (col->col_type == MDB_COMPLEX) {
            // Shown as its kind, read as a summary of its rows; without
            // its rows it stays the id the row holds.
            if (auto link = complexLink(entry, f.name)) {
                f.type = type::Memo;
                f.size = 0;
                f.attributes |= link->kind;
                if (codecs && !complexIds) codec.complex = complexSummaries(*link, f.name);
            }
        }
        fields.push_back(std::move(f));
        if (codecs) codecs->push_back(codec);
    }
}

std::vector<FieldDef> JetFile::fields(const std::string& table)
{
    const TableEntry& entry = find(table);
    MdbTableDef* t = readTable(entry, false);
    std::vector<FieldDef> out;
    describe(entry, t, out, nullptr);
    mdb_free_tabledef(t);
    return out;
}

std::vector<IndexDef> JetFile::indexes(const std::string& table)
{
    const TableEntry& entry = find(table);
    MdbTableDef* t = readTable(entry, true);
    std::vector<IndexDef> out;
    if (t->indices) {
        for (unsigned i = 0; i < t->indices->len; ++i) {
            auto* idx = static_cast<MdbIndex*>(g_ptr_array_index(t->indices, i));
            if (!idx || idx->index_type == 2) continue;  // the other side of a relationship, not an index of its own
            IndexDef def;
            def.name.assign(idx->name, strnlen(idx->name, sizeof idx->name));
            def.primary = idx->index_type == 1;
            def.unique = def.primary || (idx->flags & MDB_IDX_UNIQUE);
            bool sound = idx->num_keys <= MDB_MAX_IDX_COLS;
            for (unsigned k = 0; sound && k < idx->num_keys; ++k) {
                const MdbColumn* col = indexColumn(t, idx->key_col_num[k]);
                if (!col) {
                    sound = false;
                    break;
                }
                def.fields.push_back({col->name, idx->key_col_order[k] == MDB_DESC});
            }
            // An index that cannot be read is listed as such, with no
            // fields: the table and its other indexes stay readable.
            if (!sound || def.fields.empty()) {
                def.fields.clear();
                def.unreadable = true;
            }
            out.push_back(std::move(def));
        }
    }
    mdb_free_tabledef(t);
    return out;
}

std::unique_ptr<JetCursor> JetFile::openCursor(const std::string& table, bool complexIds)
{
    const TableEntry& entry = find(table);
    MdbTableDef* t = readTable(entry, false);
    std::vector<FieldDef> fields;
    std::vector<ColumnCodec> codecs;
    try {
        describe(entry, t, fields, &codecs, complexIds);
    } catch (...) {
        mdb_free_tabledef(t);
        throw;
    }
    return std::make_unique<JetCursor>(*this, t, std::move(fields), std::move(codecs));
}

std::string JetFile::decodeText(const std::uint8_t* data, std::size_t size)
{
    if (isJet3()) return jet3Text_->decode(data, size);
    return jet4TextToUtf8(data, size);
}

Bytes JetFile::readLongValue(int start, int size)
{
    MdbHandle* mdb = H(mdb_);
    const int pageSize = static_cast<int>(mdb->fmt->pg_size);
    Bytes out;
    if (size < MDB_MEMO_OVERHEAD || start < 0 || start + size > pageSize) return out;
    const std::uint32_t head = le32(mdb->pg_buf + start);
    const std::uint32_t length = head & 0x3fffffff;
    auto copyRow = [&](std::uint32_t pgRow, std::size_t skip, std::uint32_t& next) -> bool {
        void* buf = nullptr;
        int off = 0;
        size_t len = 0;
        if ((pgRow >> 8) == 0 || (pgRow >> 8) >= pageCount_) return false;
        if (mdb_find_pg_row(mdb, static_cast<int>(pgRow), &buf, &off, &len) != 0 || !buf) return false;
        if (off < 0 || len < skip || static_cast<std::size_t>(off) + len > static_cast<std::size_t>(pageSize)) return false;
        const auto* p = static_cast<const unsigned char*>(buf) + off;
        next = skip == 4 ? le32(p) : 0;
        out.insert(out.end(), p + skip, p + len);
        return true;
    };
    if (head & 0x80000000u) {
        const auto* p = mdb->pg_buf + start + MDB_MEMO_OVERHEAD;
        out.assign(p, p + (size - MDB_MEMO_OVERHEAD));
    } else if (head & 0x40000000u) {
        std::uint32_t next = 0;
        copyRow(le32(mdb->pg_buf + start + 4), 0, next);
    } else {
        std::uint32_t pgRow = le32(mdb->pg_buf + start + 4);
        // Each page of the chain holds part of the value; a chain longer
        // than the file has pages is a loop in a damaged file.
        for (std::uint32_t hops = 0; pgRow != 0 && hops <= pageCount_ && out.size() < length; ++hops) {
            std::uint32_t next = 0;
            if (!copyRow(pgRow, 4, next)) break;
            pgRow = next;
        }
    }
    if (out.size() > length) out.resize(length);
    return out;
}

// -------------------------------------------------------------- JetCursor

JetCursor::JetCursor(JetFile& file, S_MdbTableDef* table, std::vector<FieldDef> fields, std::vector<ColumnCodec> codecs)
    : file_(file), table_(table), fields_(std::move(fields)), codecs_(std::move(codecs))
{
    mdb_rewind_table(table_);
}

JetCursor::~JetCursor() { mdb_free_tabledef(table_); }

bool JetCursor::discoverNext()
{
    if (allPagesKnown_) return false;
    MdbHandle* mdb = H(file_.handle());
    if (pages_.size() >= file_.pageCount() || !mdb_read_next_dpg(table_)) {
        allPagesKnown_ = true;
        return false;
    }
    std::uint32_t pg = static_cast<std::uint32_t>(mdb->cur_pg);
    if (pageIndex_.count(pg)) {
        allPagesKnown_ = true;
        return false;
    }
    pageIndex_.emplace(pg, pages_.size());
    pages_.push_back(pg);
    currentPage_ = pg;
    return true;
}

std::optional<std::size_t> JetCursor::pageIndexOf(std::uint32_t page)
{
    if (auto it = pageIndex_.find(page); it != pageIndex_.end()) return it->second;
    while (discoverNext())
        if (pages_.back() == page) return pages_.size() - 1;
    return std::nullopt;
}

bool JetCursor::loadPage(std::size_t index)
{
    MdbHandle* mdb = H(file_.handle());
    std::uint32_t pg = pages_[index];
    if (mdb->cur_pg != pg && mdb_read_pg(mdb, pg) != mdb->fmt->pg_size) return false;
    currentPage_ = pg;
    return mdb->pg_buf[0] == MDB_PAGE_DATA && le32(mdb->pg_buf + 4) == table_->entry->table_pg;
}

int JetCursor::rowCount() const
{
    MdbHandle* mdb = H(file_.handle());
    const int rco = mdb->fmt->row_count_offset;
    int n = mdb_get_int16(mdb->pg_buf, rco);
    int room = (static_cast<int>(mdb->fmt->pg_size) - rco - 2) / 2;
    return std::clamp(n, 0, std::min(room, 1000));
}

Value JetCursor::decode(std::size_t column, const void* fieldInfo)
{
    MdbHandle* mdb = H(file_.handle());
    const auto& f = *static_cast<const MdbField*>(fieldInfo);
    const ColumnCodec& c = codecs_[column];
    if (c.mdbType == MDB_BOOL && !c.calculated) return Value::boolean(!f.is_null);
    if (f.is_null && !(c.mdbType == MDB_BOOL && c.calculated)) return Value();  // a calculated Boolean is not in the null mask
    const int pageSize = static_cast<int>(mdb->fmt->pg_size);
    if (f.start < 0 || f.siz < 0 || f.start + f.siz > pageSize) return c.mdbType == MDB_BOOL ? Value::boolean(false) : Value();
    const unsigned char* p = mdb->pg_buf + f.start;
    int n = f.siz;
    if (c.calculated) {
        Bytes whole;
        if (c.mdbType == MDB_MEMO) {
            whole = file_.readLongValue(f.start, n);
            p = whole.data();
            n = static_cast<int>(whole.size());
        }
        const Span result = calculatedResult(p, static_cast<std::size_t>(n));
        p += result.offset;
        n = static_cast<int>(result.size);
        switch (c.mdbType) {
        case MDB_BOOL: return Value::boolean(n >= 1 && p[0] != 0);
        case MDB_MEMO: return Value::text(file_.decodeText(p, static_cast<std::size_t>(n)));
        case MDB_NUMERIC: {
            auto text = calculatedDecimalText(p, static_cast<std::size_t>(n));
            return text ? Value::text(*text) : Value();
        }
        default: break;
        }
    }
    auto need = [&](int bytes) { return n >= bytes; };
    switch (c.mdbType) {
    case MDB_BYTE: return need(1) ? Value::integer(p[0]) : Value();
    case MDB_INT: return need(2) ? Value::integer(static_cast<std::int16_t>(p[0] | p[1] << 8)) : Value();
    case MDB_COMPLEX:
        if (c.complex) {
            if (!need(4)) return Value();
            auto it = c.complex->find(static_cast<std::int32_t>(le32(p)));
            return it == c.complex->end() ? Value() : Value::text(it->second);
        }
        [[fallthrough]];
    case MDB_LONGINT: return need(4) ? Value::integer(static_cast<std::int32_t>(le32(p))) : Value();
    case MDB_MONEY: {
        if (!need(8)) return Value();
        std::uint64_t v = le32(p) | std::uint64_t(le32(p + 4)) << 32;
        return Value::currency(Currency{static_cast<std::int64_t>(v)});
    }
    case MDB_FLOAT: {
        if (!need(4)) return Value();
        std::uint32_t bits = le32(p);
        float v;
        std::memcpy(&v, &bits, 4);
        return Value::single(v);
    }
    case MDB_DOUBLE:
    case MDB_DATETIME: {
        if (!need(8)) return Value();
        std::uint64_t bits = le32(p) | std::uint64_t(le32(p + 4)) << 32;
        double v;
        std::memcpy(&v, &bits, 8);
        if (c.mdbType == MDB_DOUBLE) return Value::real(v);
        return Value::dateTime(DateTime{oleDateToLinear(v)});
    }
    case MDB_TEXT: return Value::text(file_.decodeText(p, static_cast<std::size_t>(n)));
    case MDB_MEMO: {
        Bytes raw = file_.readLongValue(f.start, n);
        return Value::text(file_.decodeText(raw.data(), raw.size()));
    }
    case MDB_OLE: return Value::bytes(file_.readLongValue(f.start, n));
    case MDB_REPID: return need(16) ? Value::text(guidText(p)) : Value();
    case MDB_NUMERIC: return need(17) ? Value::text(decimalText(p, c.scale)) : Value();
    case jetExtendedDateTime: {
        auto text = extendedDateText(p, static_cast<std::size_t>(n));
        return text ? Value::text(*text) : Value();
    }
    case jetBigInt: {
        if (!need(8)) return Value();
        std::uint64_t v = le32(p) | std::uint64_t(le32(p + 4)) << 32;
        return Value::integer(static_cast<std::int64_t>(v));
    }
    default: return Value::bytes(Bytes(p, p + n));
    }
}

bool JetCursor::readRow(int row, Record& out)
{
    MdbHandle* mdb = H(file_.handle());
    int start = 0;
    size_t size = 0;
    if (mdb_find_row(mdb, row, &start, &size) != 0 || size == 0) return false;
    // A deleted row, or the old place of a row that grew and moved: its
    // record is read where it moved to, a row marked as a lookup target.
    if (start & deletedFlag) return false;
    start &= offsetMask;
    if (static_cast<std::size_t>(start) + size > static_cast<std::size_t>(mdb->fmt->pg_size)) return false;
    std::vector<MdbField> cracked(table_->num_cols);
    int n = mdb_crack_row(table_, start, size, cracked.data());
    if (n < 0) return false;
    out.key = std::to_string(currentPage_) + "." + std::to_string(row);
    out.values.clear();
    out.values.reserve(fields_.size());
    for (std::size_t i = 0; i < codecs_.size(); ++i) out.values.push_back(decode(i, &cracked[i]));
    if (apply_) apply_(out);
    return true;
}

namespace {
std::size_t weight(const Record& r)
{
    std::size_t w = r.key.size() + 16;
    for (const auto& v : r.values) {
        w += 16;
        if (v.kind() == Value::Kind::Text) w += v.asText().size();
        if (v.kind() == Value::Kind::Bytes) w += v.asBytes().size();
    }
    return w;
}
} // namespace

std::vector<Record> JetCursor::forward(Place from, std::size_t limit, std::size_t byteBudget)
{
    std::vector<Record> out;
    std::size_t bytes = 0;
    std::size_t idx = from.page;
    int row = from.row + 1;
    exhausted_ = false;
    for (;;) {
        while (idx >= pages_.size())
            if (!discoverNext()) {
                exhausted_ = true;
                return out;
            }
        if (loadPage(idx)) {
            const int n = rowCount();
            for (; row < n; ++row) {
                Record r;
                if (!readRow(row, r)) continue;
                bytes += weight(r);
                out.push_back(std::move(r));
                if (out.size() >= limit || bytes >= byteBudget) return out;
            }
        }
        ++idx;
        row = 0;
    }
}

std::vector<Record> JetCursor::backward(Place from, std::size_t limit, std::size_t byteBudget)
{
    std::vector<Record> out;
    std::size_t bytes = 0;
    std::size_t idx = from.page;
    int row = from.row;
    exhausted_ = true;
    if (idx >= pages_.size()) return out;
    exhausted_ = false;
    for (;;) {
        if (loadPage(idx)) {
            row = std::min(row, rowCount() - 1);
            for (; row >= 0; --row) {
                Record r;
                if (!readRow(row, r)) continue;
                bytes += weight(r);
                out.push_back(std::move(r));
                if (out.size() >= limit || bytes >= byteBudget) return out;
            }
        }
        if (idx == 0) {
            exhausted_ = true;
            return out;
        }
        --idx;
        row = INT_MAX;
    }
}

std::optional<JetCursor::Place> JetCursor::parseKey(const std::string& key)
{
    auto bad = [&]() -> std::optional<Place> {
        fail(ErrorCode::InvalidBookmark, "The bookmark " + quote(key) + " is not a bookmark of this table.");
    };
    auto dot = key.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == key.size() || dot > 10 || key.size() - dot - 1 > 4) return bad();
    std::uint64_t page = 0;
    int row = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (key[i] < '0' || key[i] > '9') return bad();
        page = page * 10 + static_cast<std::uint64_t>(key[i] - '0');
    }
    for (std::size_t i = dot + 1; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') return bad();
        row = row * 10 + (key[i] - '0');
    }
    if (page > UINT32_MAX || row > 1000) return bad();
    auto idx = pageIndexOf(static_cast<std::uint32_t>(page));
    if (!idx) return std::nullopt;
    return Place{*idx, row};
}

void JetCursor::reshape(std::vector<FieldDef> fields, std::function<void()> prepare, std::function<void(Record&)> apply)
{
    fields_ = std::move(fields);
    prepare_ = std::move(prepare);
    apply_ = std::move(apply);
}

void JetCursor::ready()
{
    if (!prepare_) return;
    auto prepare = std::move(prepare_);
    prepare_ = nullptr;
    prepare();
}

std::vector<Record> JetCursor::first(std::size_t limit, std::size_t byteBudget)
{
    ready();
    return forward({0, -1}, limit, byteBudget);
}

std::vector<Record> JetCursor::last(std::size_t limit, std::size_t byteBudget)
{
    ready();
    while (discoverNext()) {
    }
    if (pages_.empty()) return {};
    return backward({pages_.size() - 1, INT_MAX}, limit, byteBudget);
}

std::vector<Record> JetCursor::after(const std::string& key, std::size_t limit, std::size_t byteBudget)
{
    ready();
    auto place = parseKey(key);
    if (!place) return {};
    return forward(*place, limit, byteBudget);
}

std::vector<Record> JetCursor::before(const std::string& key, std::size_t limit, std::size_t byteBudget)
{
    ready();
    auto place = parseKey(key);
    if (!place) return {};
    return backward({place->page, place->row - 1}, limit, byteBudget);
}

std::optional<Record> JetCursor::atKey(const std::string& key)
{
    ready();
    auto place = parseKey(key);
    if (!place || !loadPage(place->page) || place->row >= rowCount()) return std::nullopt;
    Record r;
    if (!readRow(place->row, r)) return std::nullopt;
    return r;
}

} // namespace orvane::engine::jet
