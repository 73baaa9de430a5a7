// Counters and row ids the native driver keeps in MSysCounters: a counter
// never gives a number twice, a deleted last record's bookmark never finds a
// newer record, files made before the bookkeeping keep working, and a group
// of appends hands back each record as stored.
#include "engine/native/bulk_load.h"
#include "engine/value_text.h"
#include "native_test_support.h"

namespace orvane::engine::native::test {
namespace {

// A new database with T (No, a counter; Name).
std::unique_ptr<Database> counterDatabase(const std::string& path)
{
    auto db = newDatabase(path);
    db->createTable("T", {field("No", type::Long, 0, attr::Counter), field("Name", type::Text, 10)});
    return db;
}

class NativeCounters : public ::testing::TestWithParam<bool> {
protected:
    TempDir dir;
    std::string path = dir.path("c.mdb");

    bool grouped() const { return GetParam(); }

    // Appends records named `names`, in a group of appends when the test is
    // grouped; returns the first field of the last one.
    Value append(Database& db, std::initializer_list<const char*> names)
    {
        auto rows = db.openRows("T");
        if (grouped()) rows->beginAppends();
        for (const char* n : names) {
            rows->addNew();
            rows->setValue(1, Value::text(n));
            rows->update();
        }
        if (grouped()) rows->endAppends();
        return rows->value(0);
    }
};

TEST_P(NativeCounters, NumbersAreNeverReusedAfterADeleteAcrossReopen)
{
    {
        auto db = counterDatabase(path);
        EXPECT_EQ(append(*db, {"a", "b", "c"}).asInteger(), 3);
        auto rows = db->openRows("T");
        rows->moveLast();
        rows->deleteCurrent();
    }
    auto db = openNative(path);
    EXPECT_EQ(append(*db, {"d"}).asInteger(), 4);
    EXPECT_EQ(shell(path, "SELECT group_concat(No || Name, ',') FROM T"), "1a,2b,4d");
    // Deleting every record does not start the numbers again either.
    EXPECT_EQ(shell(path, "DELETE FROM T; SELECT count(*) FROM T"), "0");
    EXPECT_EQ(append(*db, {"e"}).asInteger(), 5);
}

TEST_P(NativeCounters, ABookmarkOfTheDeletedLastRecordFindsNoNewRecord)
{
    auto db = newDatabase(path);
    db->createTable("T", {field("No", type::Long), field("Name", type::Text, 10)});
    append(*db, {"a", "b"});
    std::string gone;
    {
        auto rows = db->openRows("T");
        rows->moveLast();
        gone = rows->bookmark();
        rows->deleteCurrent();
    }
    db->close();
    db = openNative(path);
    append(*db, {"new"});
    auto rows = db->openRows("T");
    EXPECT_ERROR(ErrorCode::RecordDeleted, rows->setBookmark(gone));
    rows->moveLast();
    EXPECT_EQ(rows->value(1).asText(), "new");
    EXPECT_NE(rows->bookmark(), gone);
    // Later records follow on as usual.
    append(*db, {"next"});
    EXPECT_EQ(shell(path, "SELECT group_concat(rowid || Name, ',') FROM T"), "1a,3new,4next");
}

INSTANTIATE_TEST_SUITE_P(PlainAndGrouped, NativeCounters, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Grouped" : "OneByOne"; });

// A table of another program whose row id is a field of its own: new
// records take it past a deleted last record's, also after one that gave
// its own lower number.
TEST(NativeCountersRowidField, NumbersGoPastADeletedLastRecord)
{
    TempDir dir;
    std::string path = dir.path("a.mdb");
    newDatabase(path)->close();
    ASSERT_EQ(shell(path, "CREATE TABLE A (Id INTEGER PRIMARY KEY, Name TEXT); "
                          "INSERT INTO A (Name) VALUES ('a'), ('b'), ('c'), ('d')"),
              "");
    auto db = openNative(path);
    auto rows = db->openRows("A");
    rows->moveLast();
    rows->deleteCurrent();  // Id 4
    rows->moveFirst();
    rows->moveNext();
    rows->deleteCurrent();  // Id 2
    for (const Value& id : {Value::integer(2), Value()}) {
        rows->addNew();
        if (!id.isNull()) rows->setValue(0, id);
        rows->setValue(1, Value::text("new"));
        rows->update();
    }
    EXPECT_EQ(shell(path, "SELECT group_concat(Id || Name, ',') FROM A"), "1a,2new,3c,5new");
}

// A file written before MSysCounters existed: its counter goes on from the
// largest number, and the table is made on the first write.
TEST(NativeCountersOldFile, OpensAndNumbersOnFromTheLargest)
{
    TempDir dir;
    std::string path = dir.path("old.mdb");
    counterDatabase(path)->close();
    ASSERT_EQ(shell(path, "DROP TABLE MSysCounters; INSERT INTO T VALUES (7, 'x'), (3, 'y'); "
                          "SELECT count(*) FROM sqlite_schema WHERE name = 'MSysCounters'"),
              "0");
    {
        auto db = openNative(path, false, true);
        EXPECT_EQ(db->openRows("T")->value(0).asInteger(), 7);  // read-only: nothing is made
    }
    EXPECT_EQ(shell(path, "SELECT count(*) FROM sqlite_schema WHERE name = 'MSysCounters'"), "0");
    auto db = openNative(path);
    auto rows = db->openRows("T");
    rows->addNew();
    rows->update();
    EXPECT_EQ(rows->value(0).asInteger(), 8);
    EXPECT_EQ(shell(path, "SELECT TableName, FieldName, NextValue FROM MSysCounters"), "T|No|9");
    EXPECT_ERROR(ErrorCode::InvalidArgument, db->deleteTable("MSysCounters"));
    db->deleteTable("T");
    EXPECT_EQ(shell(path, "SELECT count(*) FROM MSysCounters"), "0");
}

TEST(NativeCountersBulkLoad, GoesOnFromTheKeptNumberAndPastGivenOnes)
{
    TempDir dir;
    std::string path = dir.path("b.mdb");
    auto db = counterDatabase(path);
    {
        auto rows = db->openRows("T");
        for (int i = 0; i < 2; ++i) {
            rows->addNew();
            rows->update();
        }
        rows->deleteCurrent();  // number 2 is gone, and stays unused
    }
    BulkLoader load(*db, "T");
    load.add({Value(), Value::text("a")});
    load.add({Value::integer(20), Value::text("b")});
    load.commit();
    auto rows = db->openRows("T");
    rows->addNew();
    rows->update();
    EXPECT_EQ(shell(path, "SELECT group_concat(No, ',') FROM T"), "1,3,20,21");
}

// A group of appends does not read each record back where the table stores
// values as given; what it hands back must still be what a read finds.
TEST(NativeCountersGroup, TheRecordHandedBackIsTheStoredOne)
{
    TempDir dir;
    std::string path = dir.path("g.mdb");
    auto db = newDatabase(path);
    db->createTable("T", {field("No", type::Long, 0, attr::Counter), field("When", type::DateTime),
                          field("Price", type::Currency), field("Ratio", type::Single), field("Name", type::Text, 10)});
    ASSERT_EQ(shell(path, "CREATE TABLE F (Name TEXT, Qty INTEGER DEFAULT 5)"), "");
    db->createTable("K", {field("Code", type::Text, 5), field("Qty", type::Long)});
    db->addIndex("K", IndexDef{"PK", {IndexField{"Code", true}}, true, true});
    struct Case {
        std::string table;
        std::vector<Value> values;  // set on the fields from the second (the first of F)
    };
    DateTime when;
    ASSERT_TRUE(parseDateTime("2024-02-29 13:45:10", when));
    when.serial += 0.75 / 86400;  // a fraction of a second, which is not stored
    const std::vector<Case> cases{
        {"T", {Value::dateTime(when), Value::text("12.3456"), Value::single(0.1f), Value::text("x")}},
        {"F", {Value::text("y")}},  // the default fills Qty
        {"K", {Value::text("abc"), Value::integer(3)}},  // keyed by its primary index
    };
    for (const auto& c : cases) {
        auto rows = db->openRows(c.table);
        int first = c.table == "T" ? 1 : 0;  // T's first field is its counter
        rows->beginAppends();
        rows->addNew();
        for (std::size_t i = 0; i < c.values.size(); ++i) rows->setValue(first + static_cast<int>(i), c.values[i]);
        rows->update();
        std::vector<Value> handed;
        for (std::size_t i = 0; i < rows->fields().size(); ++i) handed.push_back(rows->value(static_cast<int>(i)));
        std::string mark = rows->bookmark();
        rows->endAppends();
        auto again = db->openRows(c.table);
        again->setBookmark(mark);
        for (std::size_t i = 0; i < handed.size(); ++i)
            EXPECT_TRUE(handed[i] == again->value(static_cast<int>(i)))
                << c.table << " field " << i << ": " << toText(handed[i]) << " against " << toText(again->value(static_cast<int>(i)));
    }
    EXPECT_EQ(shell(path, "SELECT When_ FROM (SELECT \"When\" AS When_ FROM T)"), "2024-02-29 13:45:11");
    EXPECT_EQ(shell(path, "SELECT Qty FROM F"), "5");
}

} // namespace
} // namespace orvane::engine::native::test
