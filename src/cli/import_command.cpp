// import: appends the records of a CSV file to a table. The header row names
// the fields; each value goes through the row set as text, so the engine
// parses and checks it exactly as it does for a value typed into a form.
// Each record is written as it is read: a bad record stops the import with
// its line and field named, and the records before it stay written.
#include "cli/commands.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sys/stat.h>

#include "cli/csv_reader.h"
#include "engine/error.h"
#include "engine/rowset.h"

namespace orvane::cli {
namespace {

using engine::Error;
using engine::ErrorCode;
using engine::fail;
using engine::quote;

std::ifstream openInput(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(ErrorCode::FileNotFound, "Could not find the CSV file " + quote(path) + ".");
    if (S_ISDIR(st.st_mode)) fail(ErrorCode::IsDirectory, "The name " + quote(path) + " is a directory, not a CSV file.");
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(ErrorCode::PermissionDenied, "The CSV file " + quote(path) + " cannot be read: permission denied.");
    return in;
}

// Whether the text is well-formed UTF-8 (no overlong forms or surrogates).
bool validUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        // Plain ASCII, the most of most files, is passed eight bytes at a time.
        std::uint64_t word = 0;
        if (i + sizeof word <= s.size() && (std::memcpy(&word, s.data() + i, sizeof word), (word & 0x8080808080808080u) == 0)) {
            i += sizeof word;
            continue;
        }
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0)) return false;
        std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d >> 6) != 0x2) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// The row-set field of each header column.
std::vector<int> mapHeader(const CsvRecord& header, const engine::RowSet& rows, const std::string& table)
{
    std::vector<int> columns;
    for (std::size_t c = 0; c < header.fields.size(); ++c) {
        const std::string& name = header.fields[c].text;
        int field = rows.fieldIndex(name);
        if (field < 0)
            fail(ErrorCode::FieldNotFound, "Column " + std::to_string(c + 1) + " of the CSV header names the field " +
                                               quote(name) + ", which the table " + quote(table) + " does not have.");
        for (int earlier : columns)
            if (earlier == field)
                fail(ErrorCode::FieldDefinedTwice,
                     "The CSV header names the field " + quote(name) + " more than once.");
        columns.push_back(field);
    }
    return columns;
}

std::string count(std::size_t n, const std::string& noun)
{
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string writtenSoFar(long imported)
{
    if (imported == 0) return " No record was imported.";
    return " The " + count(static_cast<std::size_t>(imported), "record") + " before it " +
           (imported == 1 ? "was" : "were") + " imported.";
}

// Appends a row-set record for each CSV record; `imported` counts those written.
void importRecords(CsvReader& reader, engine::RowSet& rows, const std::vector<int>& columns, long& imported)
{
    CsvRecord record;
    auto nextRecord = [&] {
        try {
            return reader.next(record);
        } catch (const Error& e) {
            fail(e.code(), e.text() + writtenSoFar(imported));
        }
    };
    // The texts that name a line and a field are made only for an error.
    auto where = [&] { return "Line " + std::to_string(record.line); };
    auto fieldWhere = [&](std::size_t c) {
        return where() + ", field " + quote(rows.fields()[static_cast<std::size_t>(columns[c])].name);
    };
    while (nextRecord()) {
        // An empty line cannot be a record of several fields: skip it. In a
        // one-column file it is a record whose value is null.
        if (record.fields.size() == 1 && !record.fields[0].quoted && record.fields[0].text.empty() && columns.size() > 1)
            continue;
        if (record.fields.size() != columns.size())
            fail(ErrorCode::InvalidArgument, where() + " has " + count(record.fields.size(), "field") +
                                                 "; the header has " + std::to_string(columns.size()) + "." +
                                                 writtenSoFar(imported));
        rows.addNew();
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const CsvField& f = record.fields[c];
            if (!validUtf8(f.text))
                fail(ErrorCode::TypeConversion, fieldWhere(c) + ": the text is not valid UTF-8." + writtenSoFar(imported));
            try {
                if (f.quoted || !f.text.empty())
                    rows.setText(columns[c], f.text);
            } catch (const Error& e) {
                fail(e.code(), fieldWhere(c) + ": " + e.text() + writtenSoFar(imported));
            }
        }
        try {
            rows.update();
        } catch (const Error& e) {
            fail(e.code(), where() + ": " + e.text() + writtenSoFar(imported));
        }
        ++imported;
    }
}

} // namespace

int runImport(const Arguments& args, engine::Engine& engine)
{
    const std::string& table = args.positional[1];
    const std::string& path = args.positional[2];
    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        file = openInput(path);
        in = &file;
    }
    // Open the table before reading: a wrong table is reported first.
    auto rows = openTableRows(args, engine);
    CsvReader reader(*in);
    CsvRecord header;
    if (!reader.next(header)) fail(ErrorCode::InvalidArgument, "The CSV file " + quote(path) + " is empty: it has no header row.");
    std::vector<int> columns = mapHeader(header, *rows, table);

    long imported = 0;
    // The appends are made durable in groups rather than one by one; those
    // made before a failure are kept, as the error says.
    rows->beginAppends();
    try {
        importRecords(reader, *rows, columns, imported);
    } catch (const Error& e) {
        try {
            rows->endAppends();
        } catch (const Error& lost) {
            throw Error(lost.code(), e.text() + " The records before it could not be saved either: " + lost.text());
        }
        throw;
    }
    rows->endAppends();
    if (in->bad()) fail(ErrorCode::IoError, "The CSV file " + quote(path) + " could not be read to its end.");
    return 0;
}

} // namespace orvane::cli
