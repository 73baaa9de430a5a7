// Creating, restructuring and deleting Paradox tables: files that pxlib
// reads as Orvane does, the types the 3.x format cannot store refused, and
// a delete that takes the table's own files and no others.
#include <gtest/gtest.h>

#include "engine/datetime.h"
#include "engine/error.h"
#include "paradox_test_support.h"
#include "pxlib_judge.h"

namespace paradox_test {
namespace {

std::vector<FieldDef> everyType()
{
    return {{"Name", type::Text, 20, 0},
            {"Amount", type::Double, 8, 0},
            {"Price", type::Currency, 8, 0},
            {"Count", type::Integer, 2, 0},
            {"Born", type::DateTime, 8, 0}};
}


TEST(ParadoxCreate, NewTablesAndAddedFieldsReadTheSameInPxlib)
{
    TempDir d;
    auto o = openDir(d.name(), "[Paradox]\nSyncWrites=0\n");
    o.db->createTable("People", everyType());
    ASSERT_TRUE(fs::exists(d.path() / "People.DB"));
    auto rows = o.db->openRows("people");
    ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
    for (int i = 0; i < 2000; ++i) {
        rows->addNew();
        rows->setValue(0, Value::text("Person " + std::to_string(i)));
        if (i % 7) rows->setValue(1, Value::real(i / 8.0));
        rows->setValue(2, Value::currency(Currency{i * 12345}));
        rows->setValue(3, Value::integer(i - 1000));
        rows->setValue(4, Value::dateTime(DateTime{static_cast<double>(daysFromCivil(1950, 1, 1) + i)}));
        rows->update();
    }
    JudgedTable j = judgeTable((d.path() / "People.DB").string(), {}, 437);
    ASSERT_TRUE(j.error.empty()) << j.error;
    ASSERT_EQ(j.fields.size(), 5u);
    const int types[] = {0x01, 0x06, 0x05, 0x03, 0x02};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(j.fields[i].name, everyType()[i].name);
        EXPECT_EQ(j.fields[i].type, types[i]);
    }
    EXPECT_EQ(canonicalRows(*rows, j.types()), j.records);

    rows.reset();
    o.db->addField("People", FieldDef{"Note", type::Text, 10, 0});
    auto f = o.db->fields("People");
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[5].name, "Note");
    auto again = o.db->openRows("People");
    EXPECT_FALSE(again->readOnly()) << again->readOnlyReason();
    again->moveLast();
    EXPECT_EQ(again->value(0).asText(), "Person 1999");
    EXPECT_TRUE(again->value(5).isNull());
    again->edit();
    again->setValue(5, Value::text("last"));
    again->update();
    JudgedTable k = judgeTable((d.path() / "People.DB").string(), {}, 437);
    ASSERT_TRUE(k.error.empty()) << k.error;
    EXPECT_EQ(canonicalRows(*again, k.types()), k.records);
    EXPECT_EQ(k.records.size(), 2000u);
}

TEST(ParadoxCreate, WhatTheFormatCannotStoreIsRefused)
{
    TempDir d;
    auto o = openDir(d.name());
    struct Case {
        const char* what;
        FieldDef field;
        ErrorCode code;
    } cases[] = {
        {"Boolean", {"Flag", type::Boolean, 1, 0}, ErrorCode::InvalidFieldType},
        {"Memo", {"Notes", type::Memo, 0, 0}, ErrorCode::InvalidFieldType},
        {"Binary", {"Photo", type::Binary, 0, 0}, ErrorCode::InvalidFieldType},
        {"Long Integer", {"Big", type::Long, 4, 0}, ErrorCode::InvalidFieldType},
        {"Counter", {"Id", type::Long, 4, attr::Counter}, ErrorCode::CounterNotAllowed},
        {"Text of 256", {"Wide", type::Text, 256, 0}, ErrorCode::InvalidSize},
        {"a name of 26 characters", {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", type::Text, 5, 0}, ErrorCode::InvalidName},
        {"a name twice", {"name", type::Text, 5, 0}, ErrorCode::FieldDefinedTwice},
        {"a name code page 437 lacks", {"Preis€", type::Text, 5, 0}, ErrorCode::CharacterNotInCodePage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf([&] { o.db->createTable("T", {{"Name", type::Text, 5, 0}, c.field}); }), static_cast<int>(c.code));
        EXPECT_TRUE(o.db->tables().empty());
    }
    std::vector<FieldDef> wide;
    for (int i = 0; i < 16; ++i) wide.push_back({"F" + std::to_string(i), type::Text, 255, 0});
    EXPECT_EQ(errorOf([&] { o.db->createTable("T", wide); }), static_cast<int>(ErrorCode::InvalidSize));
    EXPECT_EQ(errorOf([&] { o.db->createTable("a/b", everyType()); }), static_cast<int>(ErrorCode::InvalidName));
    o.db->createTable("T", everyType());
    EXPECT_EQ(errorOf([&] { o.db->createTable("t", everyType()); }), static_cast<int>(ErrorCode::TableExists));
    // Adding a field that cannot be stored leaves the table as it was.
    const auto before = readBytes(d.path() / "T.DB");
    EXPECT_EQ(errorOf([&] { o.db->addField("T", {"Flag", type::Boolean, 1, 0}); }), static_cast<int>(ErrorCode::InvalidFieldType));
    EXPECT_EQ(readBytes(d.path() / "T.DB"), before);
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(d.path())) files += (void(e), 1);
    EXPECT_EQ(files, 1u);  // no temporary file left behind
}

TEST(ParadoxCreate, DeleteTableTakesItsOwnFiles)
{
    TempDir d;
    copySamples("db", d.path());
    auto o = openDir(d.name());
    writeBytes(d.path() / "CUSTOMER.VAL", {1});
    writeBytes(d.path() / "CUSTOMER.TXT", {1});  // not one of the table's files
    o.db->deleteTable("customer");
    for (const char* gone : {"CUSTOMER.DB", "CUSTOMER.PX", "CUSTOMER.MB", "CUSTOMER.X06", "CUSTOMER.Y06", "CUSTOMER.VAL"})
        EXPECT_FALSE(fs::exists(d.path() / gone)) << gone;
    EXPECT_TRUE(fs::exists(d.path() / "CUSTOMER.TXT"));
    EXPECT_TRUE(fs::exists(d.path() / "CONTACTS.DB"));
    EXPECT_EQ(errorOf([&] { o.db->fields("CUSTOMER"); }), static_cast<int>(ErrorCode::TableNotFound));
    // A table another program holds is not deleted.
    writeBytes(d.path() / "CONTACTS.LCK", {});
    EXPECT_EQ(errorOf([&] { o.db->deleteTable("CONTACTS"); }), static_cast<int>(ErrorCode::FileInUse));
    EXPECT_TRUE(fs::exists(d.path() / "CONTACTS.DB"));
}

} // namespace
} // namespace paradox_test
