// Reading and checking .dbf headers of every xBase version, and writing the
// header of the versions Orvane maintains.
#include "engine/xbase/dbf_format.h"

#include <algorithm>
#include <ctime>

#include "engine/error.h"
#include "engine/names.h"
#include "engine/xbase/code_page.h"
#include "engine/files/file_io.h"

namespace orvane::engine::xbase {
namespace {

// The header length is a 16-bit number in the file, so this is the largest value it can state.
constexpr std::uint32_t maxHeaderLength = 0xFFFF;

// Cuts the name at the first zero byte, or at `max` when there is none, then drops trailing
// blanks. Bytes after the zero are ignored, whatever they hold.
std::string storedName(const std::uint8_t* p, std::size_t max, int codePage)
{
    std::size_t n = 0;
    while (n < max && p[n] != 0) ++n;
    while (n > 0 && p[n - 1] == ' ') --n;
    // CodePage::get throws for a page it cannot convert, so supported() is asked first. An unset
    // or unsupported page falls back to 437 instead of failing the whole read.
    if (codePage != 0 && CodePage::supported(codePage)) return CodePage::get(codePage).decode(p, n);
    return CodePage::get(437).decode(p, n);
}

std::string hexByte(std::uint8_t b)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

// dBase II / FoxBase: 16-byte descriptors from offset 8, header of 521 bytes.
void readDBase2(const std::vector<std::uint8_t>& h, std::size_t got, DbfHeader& out, int codePage)
{
    // These fixed fields need 8 bytes, which the caller has checked. The record count has 16 bits
    // here, against 32 in the later layouts.
    out.recordCount = le16(&h[1]);
    out.month = h[3];
    out.day = h[4];
    out.year = 1900 + h[5];
    out.recordLength = le16(&h[6]);
    // 8 bytes of header, 32 descriptors of 16 bytes and one terminator: 8 + 512 + 1. Records start
    // there however few fields are defined.
    out.headerLength = 521;
    int offset = 1;
    bool terminated = false;
    // Ends at the bytes really read or at the room for 32 descriptors, whichever comes first, and
    // takes whole descriptors only.
    for (std::size_t at = 8; at + 16 <= std::min<std::size_t>(got, 8 + 32 * 16); at += 16) {
        if (h[at] == 0x0D) {
            terminated = true;
            break;
        }
        FieldDescriptor f;
        f.name = storedName(&h[at], 11, codePage);
        f.type = static_cast<char>(h[at + 11]);
        f.length = h[at + 12];
        f.decimals = h[at + 15];
        f.offset = offset;
        offset += f.length;
        out.fields.push_back(std::move(f));
    }
    // When all 32 slots are used the loop ends before looking at the byte after them, so a missing
    // terminator is noted only for shorter lists.
    if (!terminated && out.fields.size() < 32) out.problems.push_back("its header has no terminator");
    // Only a sum that is too small is noted here; keepFieldsInRecord notes one that is too large.
    if (static_cast<std::uint32_t>(offset) < out.recordLength)
        out.problems.push_back("its field lengths do not add up to its record length");
}

// Fields that reach past the end of the record are dropped, so that decoding
// never reads beyond a record's bytes, whatever the descriptors say.
void keepFieldsInRecord(DbfHeader& out)
{
    // Starts at 1 for the deletion flag, so a record length of 0 counts as too short even without
    // fields.
    int end = 1;
    for (const auto& f : out.fields) end = std::max(end, f.offset + f.length);
    if (static_cast<std::uint32_t>(end) <= out.recordLength) return;
    out.problems.push_back("its field lengths do not add up to its record length");
    // With a record length of 50, a field at offset 41 with length 9 ends at 50 and stays, while
    // length 10 would remove it. The remaining fields keep their offsets.
    std::erase_if(out.fields, [&](const FieldDescriptor& f) {
        return static_cast<std::uint32_t>(f.offset + f.length) > out.recordLength;
    });
}

} // namespace

// Accepts the same names that dialectName returns, so a new dialect has to be added to both. Any
// other kind gives nullopt.
std::optional<Dialect> dialectOfKind(std::string_view kind)
{
    if (sameName(kind, "dBase III")) return Dialect::DBase3;
    if (sameName(kind, "dBase IV")) return Dialect::DBase4;
    if (sameName(kind, "FoxPro 2.0")) return Dialect::FoxPro20;
    if (sameName(kind, "FoxPro 2.5")) return Dialect::FoxPro25;
    return std::nullopt;
}

std::string_view dialectName(Dialect d)
{
    switch (d) {
    case Dialect::DBase3: return "dBase III";
    case Dialect::DBase4: return "dBase IV";
    case Dialect::FoxPro20: return "FoxPro 2.0";
    case Dialect::FoxPro25: return "FoxPro 2.5";
    }
    // Reached only by a value outside the enumeration.
    return "dBase III";
}

// Each case only turns flags on; the others stay false from their defaults. `known` starts true
// and is cleared by the default case alone, which is what makes readDbfHeader refuse a file.
VersionInfo versionInfo(std::uint8_t version)
{
    VersionInfo v;
    v.known = true;
    switch (version) {
    case 0x03: v.writable = true; v.name = "dBase III"; break;
    case 0x83: v.writable = true; v.name = "dBase III with memo"; break;
    case 0x8B: v.writable = true; v.name = "dBase IV with memo"; break;
    case 0xF5: v.writable = true; v.foxPro = true; v.name = "FoxPro 2.x with memo"; break;
    case 0x02: v.dBase2 = true; v.name = "dBase II"; break;
    case 0xFB: v.foxPro = true; v.name = "FoxBASE"; break;
    case 0x30: case 0x31: case 0x32:
        v.visualFoxPro = true; v.foxPro = true; v.name = "Visual FoxPro"; break;
    case 0x04: case 0x8C: v.dBase7 = true; v.name = "dBase 7"; break;
    case 0x43: case 0x63: case 0x8E: case 0xCB: v.name = "dBase IV with SQL table"; break;
    default: v.known = false; v.name = "unknown"; break;
    }
    return v;
}

int headerCodePage(const DbfHeader& h) { return codePageOfLanguageDriver(h.languageDriver); }

// Reads twice: 32 bytes to learn the version and the header length, then the whole header in that
// version's layout. Damage that leaves no usable header throws; lesser damage is added to
// `problems` and reading goes on with what is there.
DbfHeader readDbfHeader(int fd, const std::string& path, int defaultCodePage)
{
    std::uint64_t size = files::fileSize(fd, path);
    std::vector<std::uint8_t> h(32);
    std::size_t got = files::readAt(fd, path, h.data(), 32, 0);
    if (got < 1) fail(ErrorCode::DatabaseDamaged, "The table file " + quote(path) + " is empty.");
    DbfHeader out;
    out.version = h[0];
    VersionInfo info = versionInfo(out.version);
    if (!info.known)
        fail(ErrorCode::NotADatabase, "The file " + quote(path) + " is not an xBase table: its version byte " +
                                          hexByte(out.version) + " is not one of dBase or FoxPro.");
    if (info.dBase2) {
        h.resize(521);
        got = files::readAt(fd, path, h.data(), h.size(), 0);
        if (got < 8) fail(ErrorCode::DatabaseDamaged, "The table file " + quote(path) + " is cut short in its header.");
        readDBase2(h, got, out, defaultCodePage);
    } else {
        if (got < 32) fail(ErrorCode::DatabaseDamaged, "The table file " + quote(path) + " is cut short in its header.");
        out.year = 1900 + h[1];
        out.month = h[2];
        out.day = h[3];
        out.recordCount = le32(&h[4]);
        out.headerLength = le16(&h[8]);
        out.recordLength = le16(&h[10]);
        out.tableFlags = h[28];
        out.languageDriver = h[29];
        int codePage = codePageOfLanguageDriver(out.languageDriver);
        // The page named by the table itself wins; the caller's default serves only when the
        // driver byte names none.
        if (codePage == 0) codePage = defaultCodePage;
        if (out.headerLength < 33)
            fail(ErrorCode::DatabaseDamaged, "The table file " + quote(path) + " is damaged: its header length " +
                                                 std::to_string(out.headerLength) + " is too small.");
        // The stated length may exceed the file, so the file size bounds both the buffer and the
        // read.
        std::uint32_t readable = static_cast<std::uint32_t>(std::min<std::uint64_t>(out.headerLength, size));
        if (readable < out.headerLength) out.problems.push_back("it is cut short inside its header");
        h.resize(std::min(readable, maxHeaderLength));
        got = files::readAt(fd, path, h.data(), h.size(), 0);
        std::size_t descriptorSize = info.dBase7 ? 48 : 32;
        std::size_t first = info.dBase7 ? 68 : 32;
        bool terminated = false;
        int offset = 1;
        for (std::size_t at = first; at < got; at += descriptorSize) {
            // Tested before the check for a whole descriptor, because the terminator is a single
            // byte and may be the last one. With one field the header has 65 bytes and the
            // terminator is at 64, where no 32-byte descriptor fits.
            if (h[at] == 0x0D) {
                terminated = true;
                break;
            }
            if (at + descriptorSize > got) break;
            if (h[at] == 0x00 && !info.dBase7) break;  // a zero name ends the list in some writers' files
            FieldDescriptor f;
            if (info.dBase7) {
                f.name = storedName(&h[at], 32, codePage);
                f.type = static_cast<char>(h[at + 32]);
                f.length = h[at + 33];
                f.decimals = h[at + 34];
                f.offset = offset;
            } else {
                f.name = storedName(&h[at], 11, codePage);
                f.type = static_cast<char>(h[at + 11]);
                f.length = h[at + 16];
                f.decimals = h[at + 17];
                // Character fields longer than 255 keep the high byte in the decimal count.
                if (f.type == 'C' && !info.visualFoxPro && f.decimals != 0) {
                    // A low byte of 44 with a high byte of 1 makes 300. The decimal count is then
                    // cleared, as it was part of the length.
                    f.length += f.decimals * 256;
                    f.decimals = 0;
                }
                f.flags = info.visualFoxPro ? h[at + 18] : 0;
                f.offset = offset;
                if (info.visualFoxPro) {
                    std::uint32_t stated = le32(&h[at + 12]);
                    // Offset 0 is the deletion flag, and an offset at or past the record length
                    // lies outside the record; in both cases the running offset is kept.
                    if (stated >= 1 && stated < out.recordLength) f.offset = static_cast<int>(stated);
                }
            }
            offset = f.offset + f.length;
            out.fields.push_back(std::move(f));
        }
        if (!terminated) out.problems.push_back("its header has no terminator");
        if (out.fields.empty()) out.problems.push_back("it has no fields");
        int end = 1;
        for (const auto& f : out.fields) end = std::max(end, f.offset + f.length);
        if (static_cast<std::uint32_t>(end) < out.recordLength && !info.visualFoxPro)
            out.problems.push_back("its field lengths do not add up to its record length");
    }
    // Must follow both layouts and precede any use of the fields, since decoding relies on their
    // offsets.
    keepFieldsInRecord(out);
    // Has to return here, because the record length is a divisor below.
    if (out.recordLength == 0) {
        out.problems.push_back("its record length is zero");
        out.usableRecords = 0;
        return out;
    }
    // Only whole records count. A file of 1000 bytes with a 100-byte header and 300-byte records
    // holds 3; if the header says 5, usableRecords is 3 and a problem is noted, and if it says 2,
    // the third is ignored.
    std::uint64_t room = size > out.headerLength ? size - out.headerLength : 0;
    std::uint64_t whole = room / out.recordLength;
    out.usableRecords = static_cast<std::uint32_t>(std::min<std::uint64_t>(whole, out.recordCount));
    if (whole < out.recordCount) out.problems.push_back("it holds fewer records than its header says");
    for (const auto& f : out.fields)
        if (f.length == 0) {
            // One such field is enough to mark the table, so the search stops at the first.
            out.problems.push_back("the field " + quote(f.name) + " has the length 0");
            break;
        }
    return out;
}

// Writes seven bytes, three for the local date and four for the count, so `at1` must have room for
// them.
void putUpdateStamp(std::uint8_t* at1, std::uint32_t recordCount)
{
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    // tm_year counts from 1900, as the reader does: 2025 is stored as 125 and read back as 1900 +
    // 125.
    at1[0] = static_cast<std::uint8_t>(tm.tm_year % 256);
    at1[1] = static_cast<std::uint8_t>(tm.tm_mon + 1);
    at1[2] = static_cast<std::uint8_t>(tm.tm_mday);
    putLe32(at1 + 3, recordCount);
}

// `rawNames` needs one entry per field, in the same order, already in the bytes to be stored. The
// vector starts zeroed, so whatever is not set below is written as 0.
std::vector<std::uint8_t> buildDbfHeader(const DbfHeader& hd, const std::vector<std::vector<std::uint8_t>>& rawNames)
{
    std::size_t length = 32 + 32 * hd.fields.size() + 1;
    std::vector<std::uint8_t> h(length, 0);
    h[0] = hd.version;
    putUpdateStamp(&h[1], hd.recordCount);
    putLe16(&h[8], static_cast<std::uint32_t>(length));
    putLe16(&h[10], hd.recordLength);
    h[28] = hd.tableFlags;
    h[29] = hd.languageDriver;
    for (std::size_t i = 0; i < hd.fields.size(); ++i) {
        std::uint8_t* d = &h[32 + 32 * i];
        const auto& f = hd.fields[i];
        const auto& name = rawNames[i];
        // At most 10 of the 11 name bytes are copied, so a zero always ends the name for
        // storedName.
        std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 10), d);
        d[11] = static_cast<std::uint8_t>(f.type);
        putLe32(d + 12, static_cast<std::uint32_t>(f.offset));  // FoxPro reads it; dBase ignores it
        d[16] = static_cast<std::uint8_t>(f.length & 0xFF);
        // Splits long character fields the way readDbfHeader joins them: 300 is stored as 44 here
        // above and 1 in this byte.
        d[17] = static_cast<std::uint8_t>(f.type == 'C' ? (f.length >> 8) : f.decimals);
    }
    h[length - 1] = 0x0D;
    return h;
}

} // namespace orvane::engine::xbase
