// Writing 3.0 and 3.5 unkeyed tables in place: appends that fill and add
// blocks, updates, deletes that empty blocks, blanks as nulls, code page
// conversion and the refusals that leave the file as it was. pxlib reads
// every file afterwards as Orvane does.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/datetime.h"
#include "engine/error.h"
#include "paradox_test_support.h"
#include "pxlib_judge.h"

namespace paradox_test {
namespace {

// The sample keyed table made unkeyed: file type 2, no key fields, no .PX.
void unkey(const fs::path& dir, const std::string& table)
{
    auto b = readBytes(dir / (table + ".DB"));
    b[4] = 2;
    b[0x23] = 0;
    b[0x24] = 0;
    writeBytes(dir / (table + ".DB"), b);
    fs::remove(dir / (table + ".PX"));
}


// pxlib reads the table as Orvane does, in the same order.
void expectPxlibAgrees(const fs::path& db, RowSet& rows)
{
    JudgedTable j = judgeTable(db.string(), {}, 437);
    ASSERT_TRUE(j.error.empty()) << "pxlib: " << j.error;
    EXPECT_EQ(canonicalRows(rows, j.types()), j.records);
}

TEST(ParadoxWrite, AppendsUpdatesAndDeletesAcrossBlocks)
{
    TempDir d;
    copySamples("areas", d.path());
    auto o = openDir(d.name(), "[Paradox]\nSyncWrites=0\n");
    auto rows = o.db->openRows("AREACODE");  // 3.0, unkeyed, 239 records of 106 bytes in 1 KiB blocks
    ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
    for (int i = 0; i < 3000; ++i) {
        rows->addNew();
        rows->setValue(0, Value::text(std::to_string(i % 1000)));
        rows->setValue(2, Value::text("Place " + std::to_string(i)));
        rows->update();
    }
    // Change every tenth new record, delete the first 500 records (emptying
    // whole blocks at the front) and a few in the middle of blocks.
    int seen = 0;
    for (rows->moveFirst(); !rows->atEnd(); rows->moveNext(), ++seen) {
        if (seen >= 239 && seen % 10 == 0) {
            rows->edit();
            rows->setValue(3, Value::text("Changed"));
            rows->update();
        }
    }
    rows->moveFirst();
    for (int i = 0; i < 500; ++i) {
        rows->deleteCurrent();
        rows->moveNext();
    }
    std::size_t n = 0;
    rows->forEachRecord([&](const Record&) { return ++n, true; });
    EXPECT_EQ(n, 239u + 3000u - 500u);
    rows->moveLast();
    EXPECT_EQ(rows->value(2).asText(), "Place 2999");
    expectPxlibAgrees(d.path() / "AREACODE.DB", *rows);
    // Opened again, the table is sound (the header's counts agree with its blocks).
    auto reopened = openDir(d.name());
    auto again = reopened.db->openRows("AREACODE");
    EXPECT_FALSE(again->readOnly()) << again->readOnlyReason();
}

TEST(ParadoxWrite, EveryTypeOfTheFormatRoundTrips)
{
    TempDir d;
    copySamples("mtdemo", d.path());
    unkey(d.path(), "AMOUNT");    // D A4 $ N $ $ $ $ A2 A2
    unkey(d.path(), "EMPLOYEE");  // A2 S A20
    auto o = openDir(d.name());
    auto amount = o.db->openRows("AMOUNT");
    ASSERT_FALSE(amount->readOnly()) << amount->readOnlyReason();
    amount->addNew();
    amount->setValue(0, Value::dateTime(DateTime{static_cast<double>(daysFromCivil(1994, 3, 1))}));
    amount->setValue(1, Value::text("Bé"));  // é is 0x82 in code page 437
    amount->setValue(2, Value::currency(Currency{-1234567}));
    amount->setValue(3, Value::real(0.1));
    amount->update();
    amount->addNew();  // every field blank
    amount->update();
    amount->moveLast();
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(amount->value(i).isNull()) << i;
    amount->movePrevious();
    EXPECT_EQ(amount->value(1).asText(), "Bé");
    EXPECT_EQ(amount->value(2).asCurrency().scaled, -1234567);
    EXPECT_EQ(amount->value(3).asDouble(), 0.1);
    EXPECT_TRUE(amount->value(4).isNull());
    expectPxlibAgrees(d.path() / "AMOUNT.DB", *amount);

    auto emp = o.db->openRows("EMPLOYEE");
    for (int v : {-32767, 0, 32767}) {
        emp->addNew();
        emp->setValue(1, Value::integer(v));
        emp->update();
        EXPECT_EQ(emp->value(1).asInteger(), v);
    }
    expectPxlibAgrees(d.path() / "EMPLOYEE.DB", *emp);

    // 3.5: a date-only table.
    TempDir d35;
    copySamples("fields", d35.path());
    auto o35 = openDir(d35.name());
    auto dates = o35.db->openRows("date35");
    ASSERT_FALSE(dates->readOnly()) << dates->readOnlyReason();
    dates->addNew();
    dates->setValue(0, Value::dateTime(DateTime{static_cast<double>(daysFromCivil(2024, 2, 29))}));
    dates->update();
    expectPxlibAgrees(d35.path() / "date35.db", *dates);
}

TEST(ParadoxWrite, RefusalsLeaveTheFileAsItWas)
{
    TempDir d;
    copySamples("mtdemo", d.path());
    unkey(d.path(), "AMOUNT");
    unkey(d.path(), "EMPLOYEE");
    const auto before = readBytes(d.path() / "AMOUNT.DB");
    auto o = openDir(d.name());
    auto amount = o.db->openRows("AMOUNT");
    struct Case {
        const char* what;
        int field;
        Value value;
        ErrorCode code;
    } cases[] = {
        {"a time of day in a date", 0, Value::dateTime(DateTime{35000.5}), ErrorCode::ValueDoesNotFit},
        {"a character code page 437 lacks", 1, Value::text("€"), ErrorCode::CharacterNotInCodePage},
        {"text longer than the field", 1, Value::text("ABCDE"), ErrorCode::TextTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        amount->moveFirst();
        EXPECT_EQ(errorOf([&] {
                      amount->edit();
                      amount->setValue(c.field, c.value);
                      amount->update();
                  }),
                  static_cast<int>(c.code));
        amount->cancelUpdate();
        EXPECT_EQ(errorOf([&] {
                      amount->addNew();
                      amount->setValue(c.field, c.value);
                      amount->update();
                  }),
                  static_cast<int>(c.code));
        amount->cancelUpdate();
    }
    EXPECT_EQ(readBytes(d.path() / "AMOUNT.DB"), before);
    auto emp = o.db->openRows("EMPLOYEE");
    EXPECT_EQ(errorOf([&] {
                  emp->addNew();
                  emp->setValue(1, Value::integer(-32768));  // the stored form of the blank
                  emp->update();
              }),
              static_cast<int>(ErrorCode::NumericOverflow));
}

TEST(ParadoxWrite, TablesOthersHoldOrOrvaneCannotKeepOpenReadOnly)
{
    TempDir d;
    copySamples("mtdemo", d.path());
    unkey(d.path(), "AMOUNT");
    fs::remove(d.path() / "STORE.PX");
    {
        auto o = openDir(d.name());
        auto keyed = o.db->openRows("STORE");
        EXPECT_NE(keyed->readOnlyReason().find("primary index (.PX) is missing"), std::string::npos)
            << keyed->readOnlyReason();
    }
    writeBytes(d.path() / "AMOUNT.X02", {});
    {
        auto o = openDir(d.name());
        EXPECT_NE(o.db->openRows("AMOUNT")->readOnlyReason().find("secondary indexes"), std::string::npos);
    }
    fs::remove(d.path() / "AMOUNT.X02");
    writeBytes(d.path() / "amount.lck", {});
    {
        auto o = openDir(d.name());
        auto rows = o.db->openRows("AMOUNT");
        EXPECT_NE(rows->readOnlyReason().find("amount.lck"), std::string::npos) << rows->readOnlyReason();
        rows->moveFirst();
        EXPECT_EQ(errorOf([&] { rows->deleteCurrent(); }), static_cast<int>(ErrorCode::ReadOnly));
    }
    fs::remove(d.path() / "amount.lck");
    writeBytes(d.path() / "PARADOX.LCK", {});
    auto o = openDir(d.name());
    EXPECT_NE(o.db->openRows("AMOUNT")->readOnlyReason().find("PARADOX.LCK"), std::string::npos);
    fs::remove(d.path() / "PARADOX.LCK");
    writeBytes(d.path() / "PARADOX.NET", {});
    auto again = openDir(d.name());
    EXPECT_NE(again.db->openRows("AMOUNT")->readOnlyReason().find("PARADOX.NET"), std::string::npos);
}

// A table kept read-only by a secondary index Orvane does not keep current
// becomes writable when the index is deleted: its .Xnn and .Ynn go (found in
// any letter case), the other tables' files stay.
TEST(ParadoxWrite, DeletingASecondaryIndexMakesTheTableWritable)
{
    TempDir d;
    copySamples("mtdemo", d.path());
    const fs::path joins = fs::path(ORVANE_TEST_DATA) / "paradox" / "joins";
    fs::copy_file(joins / "fk1.x02", d.path() / "store.x02");
    fs::copy_file(joins / "fk1.y02", d.path() / "store.y02");
    auto o = openDir(d.name());
    EXPECT_NE(o.db->openRows("STORE")->readOnlyReason().find("secondary index"), std::string::npos);
    std::vector<IndexDef> secondary;
    for (const auto& i : o.db->indexes("STORE"))
        if (!i.primary) secondary.push_back(i);
    ASSERT_EQ(secondary.size(), 1u);

    EXPECT_EQ(errorOf([&] { o.db->deleteIndex("STORE", "Nothing"); }),
              static_cast<int>(ErrorCode::NoSuchIndex));
    writeBytes(d.path() / "STORE.LCK", {});
    EXPECT_EQ(errorOf([&] { o.db->deleteIndex("STORE", secondary[0].name); }), static_cast<int>(ErrorCode::FileInUse));
    EXPECT_TRUE(fs::exists(d.path() / "store.x02"));
    fs::remove(d.path() / "STORE.LCK");

    o.db->deleteIndex("STORE", secondary[0].name);
    EXPECT_FALSE(fs::exists(d.path() / "store.x02"));
    EXPECT_FALSE(fs::exists(d.path() / "store.y02"));
    EXPECT_TRUE(fs::exists(d.path() / "STORE.PX"));
    ASSERT_EQ(o.db->indexes("STORE").size(), 1u);
    auto rows = o.db->openRows("STORE");
    EXPECT_EQ(rows->readOnlyReason(), "");
}

TEST(ParadoxWrite, DeleteLeavesThePlaceForTheNextMove)
{
    TempDir d;
    copySamples("areas", d.path());
    auto o = openDir(d.name());
    auto rows = o.db->openRows("AREACODE");
    rows->moveFirst();
    rows->moveNext();
    const std::string third = [&] {
        rows->moveNext();
        std::string s = rows->value(0).asText();
        rows->movePrevious();
        return s;
    }();
    rows->deleteCurrent();
    EXPECT_EQ(errorOf([&] { rows->value(0); }), static_cast<int>(ErrorCode::RecordDeleted));
    rows->moveNext();
    EXPECT_EQ(rows->value(0).asText(), third);
}

} // namespace
} // namespace paradox_test
