// The largest Access and xBase samples, files other programs wrote, copied
// into PostgreSQL with the engine's copy, and every value that psql reads
// back compared with the engine's own read of the source.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/copy/copy_database.h"
#include "engine/datetime.h"
#include "odbc_test_support.h"

namespace odbctest {
namespace {

namespace fs = std::filesystem;

std::string hex(const unsigned char* p, std::size_t n)
{
    std::string out;
    char b[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        out += b;
    }
    return out;
}

// psql's text of a column of engine type `type`, one line per record:
// texts and bytes as hex (so line breaks cannot split a record), dates to
// the second, NULL as "NULL" (which no hex text is).
std::string columnText(const std::string& column, int type)
{
    std::string c = "\"" + column + "\"";
    std::string e;
    switch (type) {
    case type::Text:
    case type::Memo: e = "encode(convert_to(" + c + ", 'UTF8'), 'hex')"; break;
    case type::Binary:
    case type::FixedBinary: e = "encode(" + c + ", 'hex')"; break;
    case type::Boolean: e = "CASE WHEN " + c + " THEN 't' WHEN NOT " + c + " THEN 'f' END"; break;
    case type::DateTime: e = "to_char(" + c + ", 'YYYY-MM-DD HH24:MI:SS')"; break;
    default: e = c + "::text"; break;
    }
    return "COALESCE(" + e + ", 'NULL')";
}

// A decimal text without trailing zeros after its point ("12.5000" is "12.5").
std::string trimmedDecimal(std::string s)
{
    if (s.find('.') == std::string::npos) return s;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// Whether psql's text `got` holds the source's value `v` of engine type `type`.
bool sameValue(const Value& v, int type, const std::string& got)
{
    if (v.isNull()) return got == "NULL";
    switch (type) {
    case type::Text:
    case type::Memo: return got == hex(reinterpret_cast<const unsigned char*>(v.asText().data()), v.asText().size());
    case type::Binary:
    case type::FixedBinary: return got == hex(v.asBytes().data(), v.asBytes().size());
    case type::Boolean: return got == (v.asBoolean() ? "t" : "f");
    // NaN (an xBase number field that holds no number) arrives as NaN.
    case type::Single: {
        float f = std::strtof(got.c_str(), nullptr);
        return f == v.asSingle() || (std::isnan(f) && std::isnan(v.asSingle()));
    }
    case type::Double: {
        double d = std::strtod(got.c_str(), nullptr);
        return d == v.asDouble() || (std::isnan(d) && std::isnan(v.asDouble()));
    }
    case type::DateTime: {
        CivilDateTime c = splitDateTime(v.asDateTime());
        char b[32];
        std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
        return got == b;
    }
    case type::Currency:
    case type::Decimal: return trimmedDecimal(got) == trimmedDecimal(toText(v));
    default: return got == toText(v);
    }
}

// Copies every user table of `source` into a database of its own on the
// server, and compares each record psql reads (in the order loaded: the
// row column numbers them) with the source's, field by field.
void copyAndCompare(Database& source, std::size_t expectedRecords)
{
    ServerDatabase sdb("samples");
    Engine e;
    auto target = sdb.open(e);
    copyTables(source, planCopy(source, [](FieldDef f) { return f; }), *target, "The copy");
    std::size_t records = 0;
    for (const auto& t : source.tables()) {
        if (t.system) continue;
        SCOPED_TRACE(t.name);
        const auto fields = source.fields(t.name);
        std::string select = "SET extra_float_digits = 3; SELECT ";
        for (std::size_t f = 0; f < fields.size(); ++f)
            select += (f ? " || '|' || " : "") + columnText(fields[f].name, fields[f].type);
        std::string out = sdb.psql(select + " FROM \"" + t.name + "\" ORDER BY orvane_row");
        std::vector<std::vector<std::string>> rows;
        std::size_t at = 0;
        while (!out.empty() && at <= out.size()) {
            std::size_t end = out.find('\n', at);
            std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
            std::vector<std::string> cells;
            for (std::size_t from = 0;;) {
                std::size_t bar = line.find('|', from);
                cells.push_back(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
                if (bar == std::string::npos) break;
                from = bar + 1;
            }
            rows.push_back(std::move(cells));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        std::size_t n = 0;
        int differing = 0;
        source.openRows(t.name)->forEachRecord([&](const Record& r) {
            if (n >= rows.size() || rows[n].size() != fields.size()) {
                ADD_FAILURE() << "record " << n << " is missing or misshapen at the server";
                return false;
            }
            for (std::size_t f = 0; f < fields.size(); ++f)
                if (!sameValue(r.values[f], fields[f].type, rows[n][f]) && ++differing <= 5)
                    ADD_FAILURE() << "record " << n << ", field " << fields[f].name << ": the server holds " << rows[n][f] << ", the source " << (r.values[f].isNull() ? std::string("NULL") : toText(r.values[f]));
            ++n;
            return true;
        });
        EXPECT_EQ(n, rows.size());
        records += n;
    }
    EXPECT_EQ(records, expectedRecords);
}

TEST(OdbcSampleCopy, AccessSamplesArriveValueByValue)
{
    // The largest sample, and the one of the most types (a Binary, Booleans,
    // dates, numbers, texts and memos).
    const std::pair<const char*, std::size_t> samples[] = {{"longtext.accdb", 1}, {"test2V2010.accdb", 1}};
    for (const auto& [file, records] : samples) {
        SCOPED_TRACE(file);
        Engine e;
        auto source = e.open(std::string(ORVANE_TEST_DATA) + "/access/" + file, false, true);
        copyAndCompare(*source, records);
    }
}

TEST(OdbcSampleCopy, TheLargestXbaseSampleArrivesValueByValue)
{
    // The table and its memo file, copied: tests never write to the samples.
    fs::path dir = server().folder() / "xbase-sample";
    fs::create_directories(dir);
    for (const char* f : {"bug102.dbf", "bug102.dbt"})
        fs::copy_file(fs::path(ORVANE_TEST_DATA) / "dbase" / f, dir / f, fs::copy_options::overwrite_existing);
    Engine e;
    auto source = e.open(dir.string(), false, true, "dBase III;");
    copyAndCompare(*source, 18);
}

} // namespace
} // namespace odbctest
