// The fast reading paths: numbers as other programs store them, the text
// forms export prints, whole-table scans against record-by-record moves, and
// read-ahead that must not hide another program's changes.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include "engine/error.h"
#include "engine/value_text.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

struct RawField {
    const char* name;
    char type;
    int length, decimals;
};

// Writes a dBase III table whose records hold exactly the given field texts.
void writeRawTable(const fs::path& file, const std::vector<RawField>& fields,
                   const std::vector<std::vector<std::string>>& records)
{
    int recordLength = 1;
    for (const auto& f : fields) recordLength += f.length;
    std::vector<std::uint8_t> b(32 + 32 * fields.size() + 1, 0);
    b[0] = 0x03;
    b[1] = 124, b[2] = 1, b[3] = 1;
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(4, static_cast<std::uint32_t>(records.size()), 4);
    put(8, static_cast<std::uint32_t>(b.size()), 2);
    put(10, static_cast<std::uint32_t>(recordLength), 2);
    b[29] = 0x01;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::memcpy(&b[32 + 32 * i], fields[i].name, std::strlen(fields[i].name));
        b[32 + 32 * i + 11] = static_cast<std::uint8_t>(fields[i].type);
        b[32 + 32 * i + 16] = static_cast<std::uint8_t>(fields[i].length);
        b[32 + 32 * i + 17] = static_cast<std::uint8_t>(fields[i].decimals);
    }
    b.back() = 0x0D;
    for (const auto& r : records) {
        b.push_back(' ');
        for (std::size_t i = 0; i < fields.size(); ++i) {
            std::string text = r[i];
            text.resize(static_cast<std::size_t>(fields[i].length), ' ');
            b.insert(b.end(), text.begin(), text.end());
        }
    }
    b.push_back(0x1A);
    writeBytes(file, b);
}

std::string rightAligned(const std::string& s, int width)
{
    std::string out(static_cast<std::size_t>(std::max(0, width - static_cast<int>(s.size()))), ' ');
    out += s;
    return out;
}

std::vector<Value> recordValues(RowSet& rows)
{
    std::vector<Value> v;
    for (std::size_t i = 0; i < rows.fields().size(); ++i) v.push_back(rows.value(static_cast<int>(i)));
    return v;
}

} // namespace

TEST(XbaseNumbers, StoredTextsReadAsBeforeWhateverTheirForm)
{
    TempDir dir;
    // WHOLE N(8,0) reads as Long Integer, REAL N(14,3) as Double.
    struct Case {
        const char* stored;
        const char* whole;  // toText of the value; "null" for none
        const char* real;
    } cases[] = {
        {"123", "123", "123"},
        {"-45", "-45", "-45"},
        {"+7", "7", "7"},
        {"12.00", "12", "12"},
        {"12.50", "null", "12.5"},
        {"1,5", "null", "1.5"},          // a decimal comma
        {"-0", "0", "-0"},
        {"-0.000", "0", "-0"},
        {".5", "null", "0.5"},
        {"5.", "5", "5"},
        {"1e3", "1000", "1000"},         // an exponent: the C library's reading
        {"0x10", "16", "16"},
        {"**", "null", "null"},          // an overflowed value
        {"", "null", "null"},
        {"1.2.3", "null", "null"},
        {"abc", "null", "null"},
        {"5 6", "null", "null"},
        {"99999999", "99999999", "99999999"},
        {"0.1", "null", "0.1"},
        {"12345.12", "null", "12345.12"},
    };
    std::vector<std::vector<std::string>> records;
    for (const auto& c : cases) records.push_back({rightAligned(c.stored, 8), rightAligned(c.stored, 14)});
    writeRawTable(dir.path() / "n.dbf", {{"WHOLE", 'N', 8, 0}, {"REAL", 'N', 14, 3}}, records);
    auto o = openDir(dir.name());
    auto rows = o.db->openRows("n");
    auto shown = [](const Value& v) { return v.isNull() ? std::string("null") : toText(v); };
    for (const auto& c : cases) {
        ASSERT_TRUE(rows->hasCurrent());
        EXPECT_EQ(shown(rows->value(0)), c.whole) << "'" << c.stored << "' as N(8,0)";
        EXPECT_EQ(shown(rows->value(1)), c.real) << "'" << c.stored << "' as N(14,3)";
        rows->moveNext();
    }
}

TEST(XbaseNumbers, DecimalTextsReadAsTheNearestDouble)
{
    // Many decimals of every width, against strtod's correctly rounded reading.
    TempDir dir;
    std::mt19937_64 random(7);
    std::vector<std::vector<std::string>> records;
    for (int i = 0; i < 3000; ++i) {
        int decimals = static_cast<int>(random() % 8);
        int digits = 1 + static_cast<int>(random() % 19);
        std::string s;
        for (int d = 0; d < digits; ++d) s += static_cast<char>('0' + random() % 10);
        if (decimals > 0 && decimals < digits) s.insert(s.size() - static_cast<std::size_t>(decimals), 1, '.');
        if (random() % 3 == 0) s.insert(0, 1, '-');
        records.push_back({rightAligned(s, 21)});
    }
    writeRawTable(dir.path() / "d.dbf", {{"X", 'N', 21, 7}}, records);
    auto o = openDir(dir.name());
    auto rows = o.db->openRows("d");
    for (const auto& r : records) {
        ASSERT_TRUE(rows->hasCurrent());
        double expected = std::strtod(r[0].c_str(), nullptr);
        const Value& v = rows->value(0);
        ASSERT_EQ(v.kind(), Value::Kind::Double) << r[0];
        EXPECT_EQ(v.asDouble(), expected) << r[0];
        EXPECT_EQ(std::signbit(v.asDouble()), std::signbit(expected)) << r[0];
        rows->moveNext();
    }
}

TEST(XbaseText, DoublesPrintAsTheShortestTextThatReadsBackPositionallyWhereTheExponentAllows)
{
    std::mt19937_64 random(11);
    std::vector<double> values = {0.1, -0.1, 0.001, 0.0001, 1e15, 123000, 1e6, 999999, 2.5, 1.0 / 3, 1e-5,
                                  0.3, 1125899906842623.0, 1125899906842624.0, 4503599627370497.0, 5e-324,
                                  1.7976931348623157e308, 100, 1234567.125, -0.0, 0.0};
    for (int i = 0; i < 20000; ++i) {
        // Short decimals as stored numbers are, and arbitrary doubles.
        auto m = static_cast<double>(random() % 100000000000ull);
        values.push_back(m / std::pow(10.0, static_cast<double>(random() % 12)));
        std::uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) values.push_back(any);
    }
    for (double x : values) {
        // The shortest digits are to_chars' own; the form is positional
        // unless the exponent is below -6 or above 20.
        char buf[64];
        std::string sci(buf, std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific).ptr);
        std::string text = toText(Value::real(x));
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), x) << text;
        if (x == 0) {
            EXPECT_EQ(text, std::signbit(x) ? "-0" : "0");
            continue;
        }
        int exponent = std::stoi(sci.substr(sci.find('e') + 1));
        ASSERT_EQ(text.find('e') != std::string::npos, exponent < -6 || exponent > 20) << text;
        if (exponent < -6 || exponent > 20) {
            EXPECT_EQ(text, sci);
            continue;
        }
        auto significant = [](const std::string& t) {
            std::string d;
            for (char c : t)
                if (c >= '0' && c <= '9') d += c;
            d.erase(0, d.find_first_not_of('0'));
            d.erase(d.find_last_not_of('0') + 1);
            return d;
        };
        ASSERT_EQ(significant(text), significant(sci.substr(0, sci.find('e')))) << text << " against " << sci;
    }
}

TEST(XbaseScan, ForEachRecordVisitsWhatMovesShowAndStopsWhenAsked)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase IV");
    o.db->createTable("t", {{"N", type::Integer, 0, 0}, {"NOTE", type::Memo, 0, 0}, {"NAME", type::Text, 20, 0}});
    auto rows = o.db->openRows("t");
    for (int i = 1; i <= 3000; ++i) {  // several read-ahead windows of records and memos
        rows->addNew();
        rows->setValue(0, Value::integer(i));
        if (i % 3 == 0) rows->setValue(1, Value::text("memo " + std::to_string(i) + std::string(i % 700, 'x')));
        rows->setValue(2, Value::text("name " + std::to_string(i)));
        rows->update();
        if (i % 7 == 0) rows->deleteCurrent();
    }
    std::vector<std::vector<Value>> moved, scanned;
    for (rows->moveFirst(); rows->hasCurrent(); rows->moveNext()) moved.push_back(recordValues(*rows));
    rows->forEachRecord([&](const Record& r) {
        scanned.push_back(r.values);
        return true;
    });
    ASSERT_EQ(moved.size(), 3000u - 3000u / 7);
    EXPECT_TRUE(scanned == moved);

    int visited = 0;
    rows->forEachRecord([&](const Record&) { return ++visited < 5; });
    EXPECT_EQ(visited, 5);

    // Another program's append appears in the next scan.
    auto other = openDir(dir.name(), "dBase IV");
    auto writer = other.db->openRows("t");
    writer->addNew();
    writer->setValue(0, Value::integer(9999));
    writer->update();
    std::int64_t last = 0;
    rows->forEachRecord([&](const Record& r) {
        last = r.values[0].asInteger();
        return true;
    });
    EXPECT_EQ(last, 9999);
}

TEST(XbaseScan, ReadAheadNeverHidesAnotherProgramsMemoChange)
{
    TempDir dir;
    for (const char* kind : {"dBase III", "dBase IV", "FoxPro 2.5"}) {
        std::string table = std::string("m") + kind[0] + kind[std::strlen(kind) - 1];
        auto o = openDir(dir.name(), kind);
        o.db->createTable(table, {{"NOTE", type::Memo, 0, 0}});
        auto rows = o.db->openRows(table);
        for (int i = 1; i <= 50; ++i) {
            rows->addNew();
            rows->setValue(0, Value::text("first text " + std::to_string(i)));
            rows->update();
        }
        rows->moveFirst();
        rows->moveNext();  // the memos of the first records are read ahead now
        ASSERT_EQ(rows->value(0).asText(), "first text 2") << kind;

        auto other = openDir(dir.name(), kind);
        auto writer = other.db->openRows(table);
        writer->moveNext();
        writer->edit();
        writer->setValue(0, Value::text("other text 2"));  // fits: written over the old blocks
        writer->update();

        // Editing the record read before the change is refused, not written over it.
        rows->edit();
        rows->setValue(0, Value::text("mine"));
        try {
            rows->update();
            ADD_FAILURE() << kind << ": an update over another program's memo change was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::RecordChanged) << kind;
        }
        rows->cancelUpdate();
        rows->moveFirst();
        rows->moveNext();
        EXPECT_EQ(rows->value(0).asText(), "other text 2") << kind;
    }
}
