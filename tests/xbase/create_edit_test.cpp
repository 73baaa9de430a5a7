// Creating xBase tables, the type mapping both ways, and adding, editing and
// deleting records, with the refusals of values that do not fit.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

#include "engine/datetime.h"
#include "engine/error.h"
#include "engine/value_text.h"
#include "engine/xbase/dbf_format.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

FieldDef field(const char* name, int t, int size = 0) { return FieldDef{name, t, size, 0}; }

Value date(int y, int m, int d) { return Value::dateTime(DateTime{static_cast<double>(daysFromCivil(y, m, d))}); }


// The stored descriptors of a table: "NAME:T(len,dec)".
std::vector<std::string> descriptors(const fs::path& dbf)
{
    auto b = readBytes(dbf);
    std::vector<std::string> out;
    for (std::size_t at = 32; at + 32 <= b.size() && b[at] != 0x0D; at += 32) {
        std::string name(reinterpret_cast<const char*>(&b[at]));
        out.push_back(name + ":" + static_cast<char>(b[at + 11]) + "(" + std::to_string(b[at + 16]) + "," +
                      std::to_string(b[at + 17]) + ")");
    }
    return out;
}

const std::vector<FieldDef> everyType = {
    field("flag", type::Boolean), field("small", type::Byte),  field("mid", type::Integer),
    field("big", type::Long),     field("money", type::Currency), field("ratio", type::Single),
    field("amount", type::Double), field("born", type::DateTime), field("name", type::Text, 20),
    field("notes", type::Memo),
};

} // namespace

TEST(XbaseCreate, EachDialectStoresEveryTypeAsDocumented)
{
    struct Case {
        const char* kind;
        std::uint8_t version;
        const char* memoExt;
        const char* real;      // Single and Double
        const char* binary;    // empty: refused
    } cases[] = {
        {"dBase III", 0x83, ".dbt", "N(20,6)", ""},
        {"dBase IV", 0x8B, ".dbt", "F(20,6)", "B(10,0)"},
        {"FoxPro 2.0", 0xF5, ".fpt", "F(20,6)", "G(10,0)"},
        {"FoxPro 2.5", 0xF5, ".fpt", "F(20,6)", "G(10,0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        auto o = openDir(dir.name(), c.kind);
        o.db->createTable("every", everyType);
        auto bytes = readBytes(dir.path() / "every.dbf");
        EXPECT_EQ(bytes[0], c.version);
        EXPECT_TRUE(fs::exists(dir.path() / (std::string("every") + c.memoExt)));
        std::string real = c.real;
        EXPECT_EQ(descriptors(dir.path() / "every.dbf"),
                  (std::vector<std::string>{"FLAG:L(1,0)", "SMALL:N(3,0)", "MID:N(6,0)", "BIG:N(11,0)",
                                            "MONEY:N(20,4)", "RATIO:" + real, "AMOUNT:" + real, "BORN:D(8,0)",
                                            "NAME:C(20,0)", "NOTES:M(10,0)"}));
        // How the stored fields read back in the engine's types.
        std::vector<int> types;
        for (const auto& f : o.db->fields("every")) types.push_back(f.type);
        EXPECT_EQ(types, (std::vector<int>{type::Boolean, type::Integer, type::Long, type::Double, type::Double,
                                           type::Double, type::Double, type::DateTime, type::Text, type::Memo}));
        auto bin = errorOf([&] { o.db->createTable("pics", {field("pic", type::Binary)}); });
        if (*c.binary) {
            EXPECT_EQ(bin, ErrorCode::None);
            EXPECT_EQ(descriptors(dir.path() / "pics.dbf"), (std::vector<std::string>{std::string("PIC:") + c.binary}));
        } else {
            EXPECT_EQ(bin, ErrorCode::InvalidFieldType);
        }
        EXPECT_EQ(errorOf([&] { o.db->createTable("ctr", {FieldDef{"id", type::Long, 4, attr::Counter}}); }),
                  ErrorCode::CounterNotAllowed);
    }
}

TEST(XbaseCreate, TablesWithoutMemoFieldsHaveNoMemoFileAndRecordTheirCodePage)
{
    TempDir dir;
    auto o = openDir(dir.name(), "FoxPro 2.5");
    o.db->createTable("plain", {field("a", type::Text, 5)});
    auto b = readBytes(dir.path() / "plain.dbf");
    EXPECT_EQ(b[0], 0x03);
    EXPECT_EQ(b[29], 0x03);  // code page 1252
    EXPECT_FALSE(fs::exists(dir.path() / "plain.fpt"));
    auto d = openDir(dir.name(), "dBase IV", "[xBase]\nDBaseCodePage=866\n");
    d.db->createTable("cyr", {field("a", type::Text, 5)});
    EXPECT_EQ(readBytes(dir.path() / "cyr.dbf")[29], 0x65);
}

TEST(XbaseCreate, RefusesWhatTheFormatCannotHold)
{
    TempDir dir;
    auto o = openDir(dir.name());
    o.db->createTable("exists", {field("a", type::Text, 5)});
    struct Case {
        const char* what;
        std::string table;
        std::vector<FieldDef> fields;
        ErrorCode code;
    } cases[] = {
        {"name over 10", "t1", {field("abcdefghijk", type::Text, 5)}, ErrorCode::InvalidName},
        {"name starts with digit", "t2", {field("1abc", type::Text, 5)}, ErrorCode::InvalidName},
        {"name with space", "t3", {field("a b", type::Text, 5)}, ErrorCode::InvalidName},
        {"same name in other case", "t4", {field("abc", type::Text, 5), field("ABC", type::Long)}, ErrorCode::FieldDefinedTwice},
        {"text 255", "t5", {field("a", type::Text, 255)}, ErrorCode::InvalidSize},
        {"text 0", "t6", {field("a", type::Text, 0)}, ErrorCode::InvalidSize},
        {"no fields", "t7", {}, ErrorCode::NoFields},
        {"reserved type", "t8", {field("a", 9)}, ErrorCode::InvalidFieldType},
        {"large number", "t9", {field("a", type::BigInt)}, ErrorCode::InvalidFieldType},
        {"decimal", "t10", {field("a", type::Decimal, 18)}, ErrorCode::InvalidFieldType},
        {"existing table", "EXISTS", {field("a", type::Text, 5)}, ErrorCode::TableExists},
        {"bad table name", "a/b", {field("a", type::Text, 5)}, ErrorCode::InvalidName},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf([&] { o.db->createTable(c.table, c.fields); }), c.code) << c.what;
    std::vector<FieldDef> wide;
    for (int i = 0; i < 17; ++i) wide.push_back(FieldDef{"F" + std::to_string(i), type::Text, 254, 0});
    EXPECT_EQ(errorOf([&] { o.db->createTable("wide", wide); }), ErrorCode::InvalidSize);
    std::vector<FieldDef> many;
    for (int i = 0; i < 129; ++i) many.push_back(FieldDef{"F" + std::to_string(i), type::Boolean, 1, 0});
    EXPECT_EQ(errorOf([&] { o.db->createTable("many", many); }), ErrorCode::TooManyFields);
    // Nothing of a refused table stays behind.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"exists.dbf"}));
}

TEST(XbaseEdit, ValuesOfEveryTypeAreStoredAndReadBack)
{
    for (const char* kind : {"dBase III", "dBase IV", "FoxPro 2.5"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        auto o = openDir(dir.name(), kind);
        o.db->createTable("every", everyType);
        auto rows = o.db->openRows("every");
        EXPECT_TRUE(rows->atStart() && rows->atEnd());
        rows->addNew();
        std::vector<Value> values = {Value::boolean(true), Value::integer(255), Value::integer(-32768),
                                     Value::integer(2147483647), Value::text("12.3456"), Value::real(-0.5),
                                     Value::real(1234567.125), date(1999, 12, 31), Value::text("Zoë Ça"),
                                     Value::text(std::string(3000, 'm') + "\r\nend")};
        for (std::size_t i = 0; i < values.size(); ++i) rows->setValue(static_cast<int>(i), values[i]);
        rows->update();
        EXPECT_EQ(rows->bookmark(), "1");
        rows->addNew();
        rows->update();  // an empty record: every value null, text empty
        auto dump = dumpRows(*rows);
        ASSERT_EQ(dump.size(), 2u);
        EXPECT_EQ(dump[0], "1|255|-32768|2147483647|12.3456|-0.5|1234567.125|1999-12-31|Zoë Ça|" +
                               std::string(3000, 'm') + "\r\nend");
        EXPECT_EQ(dump[1], "|||||||||");
        // Read by a fresh row set: the same.
        auto again = o.db->openRows("every");
        EXPECT_EQ(dumpRows(*again), dump);
    }
}

TEST(XbaseEdit, ValuesThatDoNotFitAreRefusedAndNothingIsWritten)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    o.db->createTable("t", {field("name", type::Text, 5), field("qty", type::Integer), field("price", type::Currency),
                            field("day", type::DateTime), field("note", type::Memo), field("small", type::Byte)});
    auto rows = o.db->openRows("t");
    rows->addNew();
    rows->setValue(0, Value::text("ok"));
    rows->update();
    auto before = readBytes(dir.path() / "t.dbf");
    struct Case {
        const char* what;
        int field;
        Value value;
        ErrorCode code;
    } cases[] = {
        {"text too long", 0, Value::text("toolong"), ErrorCode::TextTooLong},
        {"character not in code page 437", 0, Value::text("€"), ErrorCode::CharacterNotInCodePage},
        {"N(6) too wide", 1, Value::integer(1000000), ErrorCode::NumericOverflow},
        {"N(20,4) too wide", 2, Value::real(1e17), ErrorCode::NumericOverflow},
        {"time part in a date", 3, Value::text("2020-01-02 10:30:00"), ErrorCode::ValueDoesNotFit},
        {"memo character not in code page", 4, Value::text("snow ☃"), ErrorCode::CharacterNotInCodePage},
        {"N(3) holds no -100", 5, Value::integer(-100), ErrorCode::NumericOverflow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rows->moveFirst();
        rows->edit();
        ErrorCode got = errorOf([&] {
            rows->setValue(c.field, c.value);
            rows->update();
        });
        EXPECT_EQ(got, c.code);
        rows->cancelUpdate();
        EXPECT_EQ(readBytes(dir.path() / "t.dbf"), before);
    }
    // Adding fails the same way and appends nothing.
    rows->addNew();
    rows->setValue(1, Value::integer(7));
    rows->setValue(4, Value::text("€"));
    EXPECT_EQ(errorOf([&] { rows->update(); }), ErrorCode::CharacterNotInCodePage);
    EXPECT_EQ(readBytes(dir.path() / "t.dbf"), before);
}

TEST(XbaseEdit, DeletedRecordsAreMarkedAndHiddenUnlessTheSettingShowsThem)
{
    TempDir dir;
    auto o = openDir(dir.name());
    o.db->createTable("t", {field("n", type::Integer)});
    auto rows = o.db->openRows("t");
    for (int i = 1; i <= 3; ++i) {
        rows->addNew();
        rows->setValue(0, Value::integer(i));
        rows->update();
    }
    rows->moveFirst();
    rows->moveNext();
    rows->deleteCurrent();
    EXPECT_EQ(errorOf([&] { rows->value(0); }), ErrorCode::RecordDeleted);
    rows->moveNext();
    EXPECT_EQ(toText(rows->value(0)), "3");
    rows->movePrevious();
    EXPECT_EQ(toText(rows->value(0)), "1");
    auto bytes = readBytes(dir.path() / "t.dbf");
    std::size_t header = bytes[8] | (bytes[9] << 8), length = bytes[10] | (bytes[11] << 8);
    EXPECT_EQ(bytes[header + length], '*');  // the record stays in the file, marked
    EXPECT_EQ(dumpRows(*o.db->openRows("t")), (std::vector<std::string>{"1", "3"}));
    auto shown = openDir(dir.name(), "dBase III", "[xBase]\nShowDeleted=1\n");
    EXPECT_EQ(dumpRows(*shown.db->openRows("t")), (std::vector<std::string>{"1", "2", "3"}));
    // A bookmark of a deleted record no longer leads to it.
    EXPECT_EQ(errorOf([&] { rows->setBookmark("2"); }), ErrorCode::RecordDeleted);
    EXPECT_EQ(errorOf([&] { rows->setBookmark("x2"); }), ErrorCode::InvalidBookmark);
    rows->setBookmark("3");
    EXPECT_EQ(toText(rows->value(0)), "3");
}

// A changed memo goes to new blocks, even when it would fit in the old ones:
// a write torn by a power cut then never leaves the old memo half changed.
TEST(XbaseEdit, ChangedMemosGoToNewBlocksAndLeaveTheOldOnesWhole)
{
    for (const char* kind : {"dBase III", "dBase IV", "FoxPro 2.5"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        auto o = openDir(dir.name(), kind);
        o.db->createTable("m", {field("note", type::Memo)});
        fs::path memo = dir.path() / (std::string(kind).find("Fox") != std::string::npos ? "m.fpt" : "m.dbt");
        auto rows = o.db->openRows("m");
        rows->addNew();
        rows->setValue(0, Value::text(std::string(300, 'a')));
        rows->update();
        auto before = readBytes(memo);
        rows->edit();
        rows->setValue(0, Value::text(std::string(20, 'b')));
        rows->update();
        auto after = readBytes(memo);
        ASSERT_GT(after.size(), before.size());
        // Past the header (whose next-free pointer moved), the old blocks are as they were.
        EXPECT_TRUE(std::equal(before.begin() + 512, before.end(), after.begin() + 512));
        EXPECT_EQ(dumpRows(*o.db->openRows("m")), (std::vector<std::string>{std::string(20, 'b')}));
    }
}

TEST(XbaseEdit, AddFieldRewritesTheTableAndKeepsEveryRecord)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    o.db->createTable("t", {field("name", type::Text, 8)});
    auto rows = o.db->openRows("t");
    for (const char* n : {"one", "two", "three"}) {
        rows->addNew();
        rows->setValue(0, Value::text(n));
        rows->update();
    }
    rows->moveFirst();
    rows->moveNext();
    rows->deleteCurrent();
    rows.reset();
    o.db->addField("t", field("note", type::Memo));
    EXPECT_EQ(readBytes(dir.path() / "t.dbf")[0], 0x83);  // a memo field came: dBase III with memo
    EXPECT_TRUE(fs::exists(dir.path() / "t.dbt"));
    o.db->addField("T", field("qty", type::Long));
    EXPECT_EQ(descriptors(dir.path() / "t.dbf"),
              (std::vector<std::string>{"NAME:C(8,0)", "NOTE:M(10,0)", "QTY:N(11,0)"}));
    auto again = o.db->openRows("t");
    EXPECT_EQ(dumpRows(*again), (std::vector<std::string>{"one||", "three||"}));
    again->moveFirst();
    again->edit();
    again->setValue(1, Value::text("memo after add"));
    again->setValue(2, Value::integer(12));
    again->update();
    EXPECT_EQ(dumpRows(*o.db->openRows("t")), (std::vector<std::string>{"one|memo after add|12", "three||"}));
    EXPECT_EQ(errorOf([&] { o.db->addField("t", field("Qty", type::Text, 3)); }), ErrorCode::FieldDefinedTwice);
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().filename().string()[0], '.');
}

TEST(XbaseEdit, DeleteTableRemovesItsMemoAndIndexFiles)
{
    TempDir dir;
    auto o = openDir(dir.name(), "FoxPro 2.5");
    o.db->createTable("t", {field("note", type::Memo)});
    writeBytes(dir.path() / "T.CDX", std::vector<std::uint8_t>(1024, 0));
    writeBytes(dir.path() / "t.inf", {'N', 'D', 'X', '1', '=', 'x', '.', 'n', 'd', 'x', '\n'});
    writeBytes(dir.path() / "x.ndx", std::vector<std::uint8_t>(512, 0));
    writeBytes(dir.path() / "other.dbt", {0});
    {
        auto rows = o.db->openRows("t");
        EXPECT_EQ(errorOf([&] { o.db->deleteTable("t"); }), ErrorCode::FileInUse);
    }
    o.db->deleteTable("t");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"other.dbt"}));
    EXPECT_EQ(errorOf([&] { o.db->deleteTable("t"); }), ErrorCode::TableNotFound);
}
