// A dictionary as the database: tables from X$File, fields and their types
// from X$Field, indexes from X$Index, data files found beside it whatever
// their letter case or the DOS folder the dictionary names, a missing data
// file listed and named when opened, and text in the configured code page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "btrieve_test_support.h"
#include "btrieve_writer.h"
#include "engine/error.h"
#include "engine/value.h"

using namespace orvane::engine;
using namespace btrieve_test;
namespace gen = orvane::test::btrieve;

namespace {

constexpr std::uint16_t recordLength = 135;

// One field of each type the dictionary can name, at these offsets.
const std::vector<gen::DictField> peopleFields = {
    {"Id", 1, 0, 2},         {"Name", 0, 2, 10},      {"Code", 11, 12, 6},      {"Title", 10, 18, 8},
    {"Count", 1, 26, 4},     {"Big", 1, 30, 8},       {"Small", 14, 38, 2},     {"Ratio", 2, 40, 4},
    {"Exact", 2, 44, 8},     {"Born", 3, 52, 4},      {"At", 4, 56, 4},         {"Price", 5, 60, 5, 2},
    {"Pay", 6, 65, 6, 2},    {"Num", 8, 71, 5, 1},    {"Flag", 7, 76, 1},       {"Cash", 19, 77, 8},
    {"Basic", 9, 85, 4},     {"Huge", 5, 89, 10, 4},   {"Wide", 14, 99, 8},      {"Fine", 9, 107, 8},
    {"Remark", 12, 115, 20},
};

gen::Bytes person(int id, const std::string& name)
{
    gen::Bytes r(recordLength, 0);
    auto at = [&](std::size_t o) { return r.data() + o; };
    gen::put16(at(0), static_cast<std::uint16_t>(id));
    auto n = gen::text(name, 10);
    std::memcpy(at(2), n.data(), 10);
    std::memcpy(at(12), "AB12\0\0", 6);
    r[18] = 5, std::memcpy(at(19), "Sir  xx", 7);     // LSTRING: the length first
    gen::put32(at(26), static_cast<std::uint32_t>(-100000 - id));
    const std::int64_t big = 9007199254740993LL;      // 2^53 + 1: no double holds it
    std::memcpy(at(30), &big, 8);
    gen::put16(at(38), 65000);
    const float ratio = 0.25f;
    std::memcpy(at(40), &ratio, 4);
    const double exact = -1.5e300;
    std::memcpy(at(44), &exact, 8);
    r[52] = 24, r[53] = 12, gen::put16(at(54), 1995);  // DATE: day, month, year
    r[56] = 50, r[57] = 30, r[58] = 15, r[59] = 13;    // TIME: 13:15:30.50
    const std::uint8_t price[] = {0x00, 0x01, 0x23, 0x45, 0x6D};  // -1234.56
    std::memcpy(at(60), price, 5);
    const std::uint8_t pay[] = {0x00, 0x00, 0x00, 0x09, 0x99, 0x9C};  // 99.99
    std::memcpy(at(65), pay, 6);
    std::memcpy(at(71), "0012J", 5);                   // NUMERIC, negative last digit 1: -12.1
    r[76] = 1;
    gen::put32(at(77), 123456789), gen::put32(at(81), 0);  // CURRENCY: 12345.6789
    const std::uint8_t mbf[] = {0x00, 0x00, 0x20, 0x81};    // BFLOAT 1.25
    std::memcpy(at(85), mbf, 4);
    const std::uint8_t huge[] = {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x9C};  // 19 digits
    std::memcpy(at(89), huge, 10);
    gen::put32(at(99), 0), gen::put32(at(103), 0x80000000u);  // 2^63: past INT64_MAX
    const std::uint8_t tenth[] = {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D};  // BFLOAT 0.1, 56 bits
    std::memcpy(at(107), tenth, 8);
    std::memcpy(at(115), "a note", 6);
    return r;
}

struct Dictionary {
    TempDir dir;
    Dictionary()
    {
        gen::DictTable people{"People", "C:\\APP\\DATA\\people.dat", 0, peopleFields,
                              {{0, 0, 0x0000, "Id"}, {1, 0, 0x0011, "Name"}, {1, 1, 0x0041, "Id"}}};
        gen::DictTable missing{"Missing", "GONE.DAT", 0, {{"A", 0, 0, 4}}, {}};
        // Offsets past the records the file holds, and a name in code page 866.
        gen::DictTable shortTable{"Short", "short.dat", 0, {{"A", 0, 0, 4}, {"\x8f\xe0\xa8\xa2\xa5\xe2", 1, 10, 4}}, {}};
        gen::DictTable own{"X$File", "FILE.DDF", 0x10, {{"Xf$Id", 1, 0, 2}, {"Xf$Name", 0, 2, 20}}, {}};
        gen::writeDictionary(dir.path().string(), {people, missing, shortTable, own});

        gen::FileShape shape;
        shape.recordLength = recordLength;
        shape.pageSize = 1024;
        shape.keys = {{0, 2, 0x0100, 1}};
        gen::writeFile(dir.file("PEOPLE.DAT"), gen::buildFile(shape, {person(1, "Ann"), person(2, "Bob")}));
        shape.recordLength = 8;
        gen::writeFile(dir.file("SHORT.DAT"), gen::buildFile(shape, {gen::Bytes(8, 'x')}));
    }
    std::string path() const { return dir.file("FILE.DDF"); }
};

TEST(BtrieveDictionary, TablesFieldsAndIndexes)
{
    Dictionary d;
    Engine engine;
    auto db = engine.open(d.path(), false, false, "btrieve");
    EXPECT_TRUE(db->readOnly());
    std::vector<std::pair<std::string, bool>> tables;
    for (const auto& t : db->tables()) tables.emplace_back(t.name, t.system);
    const std::vector<std::pair<std::string, bool>> expectTables = {
        {"Missing", false}, {"People", false}, {"Short", false}, {"X$File", true}};
    EXPECT_EQ(tables, expectTables);

    struct F {
        const char* name;
        int type, size, scale = 0;
    };
    const F expect[] = {{"Id", type::Integer, 2},      {"Name", type::Text, 10},   {"Code", type::Text, 6},
                        {"Title", type::Text, 7},      {"Count", type::Long, 4},   {"Big", type::BigInt, 8},
                        {"Small", type::Long, 4},      {"Ratio", type::Single, 4}, {"Exact", type::Double, 8},
                        {"Born", type::DateTime, 8},   {"At", type::DateTime, 8},  {"Price", type::Currency, 8},
                        {"Pay", type::Currency, 8},    {"Num", type::Currency, 8}, {"Flag", type::Boolean, 1},
                        {"Cash", type::Currency, 8},   {"Basic", type::Double, 8}, {"Huge", type::Decimal, 19, 4},
                        {"Wide", type::Decimal, 20},   {"Fine", type::Text, 26},   {"Remark", type::Memo, 0}};
    auto fields = db->fields("people");
    ASSERT_EQ(fields.size(), std::size(expect));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(expect[i].name);
        EXPECT_EQ(fields[i].name, expect[i].name);
        EXPECT_EQ(fields[i].type, expect[i].type);
        EXPECT_EQ(fields[i].size, expect[i].size);
        EXPECT_EQ(fields[i].scale, expect[i].scale);
    }
    auto indexes = db->indexes("People");
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_EQ(indexes[0].fieldText(), "+Id");
    EXPECT_TRUE(indexes[0].unique);
    EXPECT_EQ(indexes[1].fieldText(), "+Name;-Id");
    EXPECT_FALSE(indexes[1].unique);
}

TEST(BtrieveDictionary, ValuesOfEveryTypeExactly)
{
    Dictionary d;
    Engine engine;
    auto rows = engine.openRows(d.path(), "btrieve", "People");
    auto all = readAll(*rows);
    ASSERT_EQ(all.size(), 2u);
    const auto& v = all[1].values;
    EXPECT_EQ(v[0].asInteger(), 2);
    EXPECT_EQ(v[1].asText(), "Bob");
    EXPECT_EQ(v[2].asText(), "AB12");
    EXPECT_EQ(v[3].asText(), "Sir  ");
    EXPECT_EQ(v[4].asInteger(), -100002);
    EXPECT_EQ(v[5].asInteger(), 9007199254740993LL);
    EXPECT_EQ(v[6].asInteger(), 65000);
    EXPECT_EQ(v[7].asSingle(), 0.25f);
    EXPECT_EQ(v[8].asDouble(), -1.5e300);
    EXPECT_EQ(v[9].asDateTime().serial, 35057.0);  // 1995-12-24
    EXPECT_NEAR(v[10].asDateTime().serial, (13 * 3600 + 15 * 60 + 30.5) / 86400.0, 1e-12);
    EXPECT_EQ(v[11].asCurrency().scaled, -12345600);
    EXPECT_EQ(v[12].asCurrency().scaled, 999900);
    EXPECT_EQ(v[13].asCurrency().scaled, -121000);
    EXPECT_TRUE(v[14].asBoolean());
    EXPECT_EQ(v[15].asCurrency().scaled, 123456789);
    EXPECT_EQ(v[16].asDouble(), 1.25);
    EXPECT_EQ(v[17].asText(), "123456789012345.6789");
    EXPECT_EQ(v[18].asText(), "9223372036854775808");
    EXPECT_EQ(v[19].asText(), "0.1");
    EXPECT_EQ(v[20].asText(), "a note");
}

TEST(BtrieveDictionary, CompactKeepsLargeNumbersAndExactDigits)
{
    // 64-bit integers go into the native database as integers, the numbers
    // no engine number holds as their exact digits.
    Dictionary d;
    gen::FileShape empty;
    empty.recordLength = 4;
    gen::writeFile(d.dir.file("GONE.DAT"), gen::buildFile(empty, {gen::text("gone", 4)}));  // Compact needs every file
    const std::string target = d.dir.file("copy.db");
    Engine engine;
    engine.compact(d.path(), target);
    EXPECT_EQ(sqliteShell(target, "SELECT typeof(Big), Big, Big + 1, Wide, Huge, Fine FROM People ORDER BY Id"),
              "integer|9007199254740993|9007199254740994|9223372036854775808|123456789012345.6789|0.1\n"
              "integer|9007199254740993|9007199254740994|9223372036854775808|123456789012345.6789|0.1\n");
    auto copy = engine.open(target);
    const auto fields = copy->fields("People");
    EXPECT_EQ(fields[5].type, type::BigInt);
    EXPECT_EQ(fields[17].type, type::Decimal);
    EXPECT_EQ(fields[17].scale, 4);
    auto back = readAll(*copy->openRows("People"));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].values[5].asInteger(), 9007199254740993LL);
    EXPECT_EQ(back[1].values[18].asText(), "9223372036854775808");
}

TEST(BtrieveDictionary, MissingDataFileIsListedAndNamedWhenOpened)
{
    Dictionary d;
    Engine engine;
    auto db = engine.open(d.path(), false, false, "btrieve");
    EXPECT_EQ(db->fields("Missing").size(), 1u);
    try {
        db->openRows("Missing");
        FAIL() << "opened a table without its data file";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::FileNotFound);
        EXPECT_NE(e.text().find("GONE.DAT"), std::string::npos) << e.text();
    }
}

TEST(BtrieveDictionary, ShortRecordsAndCodePage)
{
    Dictionary d;
    Engine engine;
    engine.settings().set("Btrieve", "CodePage", "866");
    auto db = engine.open(d.path(), false, false, "btrieve");
    auto fields = db->fields("Short");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1].name, "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");  // "Привет"
    auto all = readAll(*db->openRows("Short"));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].values[0].asText(), "xxxx");
    EXPECT_TRUE(all[0].values[1].isNull());  // past the end of the record
}

TEST(BtrieveDictionary, MissingFieldFileIsNamed)
{
    Dictionary d;
    fs::remove(d.dir.file("FIELD.DDF"));
    Engine engine;
    try {
        engine.open(d.path(), false, false, "btrieve");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::FileNotFound);
        EXPECT_NE(e.text().find("FIELD.DDF"), std::string::npos) << e.text();
    }
}

} // namespace
