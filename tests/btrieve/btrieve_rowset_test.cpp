// Row sets on Btrieve tables: moves and bookmarks, Find with the engine's
// evaluator, and every change refused with the read-only error that names
// Compact.
#include <gtest/gtest.h>

#include <functional>

#include "btrieve_test_support.h"
#include "engine/error.h"

using namespace orvane::engine;
using namespace btrieve_test;

namespace {

void expectReadOnly(const std::function<void()>& change, const char* what)
{
    try {
        change();
        ADD_FAILURE() << what << " was not refused";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::ReadOnly) << what;
        EXPECT_NE(e.text().find("Compact"), std::string::npos) << what << ": " << e.text();
        EXPECT_NE(e.text().find("MBBSEMU.DAT"), std::string::npos) << what << ": " << e.text();
    }
}

TEST(BtrieveRowSet, BookmarksAndFind)
{
    Engine engine;
    auto rows = engine.openRows(sample("VARIABLE.DAT"), "btrieve", "VARIABLE");
    // Key2 is the record's number: land on one by a find, come back by bookmark.
    rows->findFirst("Key2 = 700");
    ASSERT_FALSE(rows->noMatch());
    const std::string mark = rows->bookmark();
    rows->moveNext();
    EXPECT_EQ(rows->value(1).asInteger(), 701);
    rows->setBookmark(mark);
    EXPECT_EQ(rows->value(1).asInteger(), 700);
    EXPECT_EQ(rows->value(2).asBytes().size(), 708u);

    rows->findFirst("Key1 = 63 And Key2 > 900");
    ASSERT_FALSE(rows->noMatch());
    EXPECT_EQ(rows->value(1).asInteger(), 959);
    rows->findFirst("Key2 = 5000");
    EXPECT_TRUE(rows->noMatch());
    EXPECT_EQ(rows->value(1).asInteger(), 959);  // the position is kept

    for (const char* bad : {"", "x", "1.", ".1", "1.2.3", "-1.0"}) {
        try {
            rows->setBookmark(bad);
            ADD_FAILURE() << "accepted the bookmark " << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::InvalidBookmark) << bad;
        }
    }
    try {
        rows->setBookmark("1.0");  // the page after the FCR holds no record there
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::RecordDeleted);
    }

    rows->moveLast();
    EXPECT_EQ(rows->value(1).asInteger(), 1023);
    rows->moveNext();
    EXPECT_TRUE(rows->atEnd());
    EXPECT_THROW(rows->moveNext(), Error);
}

TEST(BtrieveRowSet, EveryChangeIsRefusedNamingCompact)
{
    Engine engine;
    const std::string path = sample("MBBSEMU.DAT");
    auto db = engine.open(path, false, false, "btrieve");
    EXPECT_TRUE(db->readOnly());
    EXPECT_NE(db->readOnlyReason().find("Compact"), std::string::npos);
    expectReadOnly([&] { db->createTable("T", {{"A", type::Long, 4, 0}}); }, "create table");
    expectReadOnly([&] { db->deleteTable("MBBSEMU"); }, "delete table");
    expectReadOnly([&] { db->addField("MBBSEMU", {"A", type::Long, 4, 0}); }, "add field");
    expectReadOnly([&] { db->addIndex("MBBSEMU", {"I", {{"Key2", false}}, false, false}); }, "add index");
    expectReadOnly([&] { db->deleteIndex("MBBSEMU", "Key1"); }, "delete index");

    auto rows = db->openRows("MBBSEMU");
    EXPECT_TRUE(rows->readOnly());
    expectReadOnly([&] {
        rows->edit();
        rows->setValue(1, Value::integer(5));
        rows->update();
    }, "update");
    rows->cancelUpdate();
    expectReadOnly([&] {
        rows->addNew();
        rows->update();
    }, "add");
    rows->cancelUpdate();
    expectReadOnly([&] { rows->deleteCurrent(); }, "delete");
    rows->moveFirst();
    EXPECT_EQ(rows->value(0).asText(), "Sysop");  // nothing changed
}

TEST(BtrieveRowSet, ClosedDatabaseAndUnknownTable)
{
    Engine engine;
    auto db = engine.open(sample("MBBSEMU.DAT"), false, false, "btrieve");
    EXPECT_THROW(db->fields("Nope"), Error);
    auto rows = db->openRows("mbbsemu");  // names without regard to case
    db->close();
    rows->moveLast();  // a row set outlives its database
    EXPECT_EQ(rows->value(3).asInteger(), 4);
    try {
        db->tables();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DatabaseClosed);
    }
}

} // namespace
