// Compacting a native database into a new file, and the bulk loader.
#include "engine/index_spec.h"
#include "engine/native/bulk_load.h"
#include "engine/value.h"
#include "engine/value_text.h"
#include "native_test_support.h"

namespace orvane::engine::native::test {
namespace {

// The file is read in binary mode, so nothing is translated and two results can be compared byte
// for byte. A file that cannot be opened gives an empty string.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(NativeCompact, CopiesEverythingAndLeavesTheSourceAlone)
{
    if (!haveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
    TempDir dir;
    std::string source = dir.path("src.mdb"), target = dir.path("out.mdb");
    {
        // The loader, the row set and the database all end with this block, so the bytes read
        // after it come from a file this test no longer holds open.
        auto db = newDatabase(source);
        db->createTable("People", {field("Id", type::Long, 0, attr::Counter), field("Name", type::Text, 20),
                                   field("Paid", type::Currency)});
        db->addIndex("People", IndexDef{"PrimaryKey", parseIndexFields("Id"), true, true});
        db->addIndex("People", IndexDef{"ByName", parseIndexFields("-Name"), false, false});
        BulkLoader load(*db, "People");
        // The null Id leaves the numbering to the counter, and the text "1.25" is converted to the
        // Currency field by the load.
        for (int i = 0; i < 500; ++i) load.add({Value(), Value::text("n" + std::to_string(i)), Value::text("1.25")});
        load.commit();
        auto rows = db->openRows("People");
        // Deleting does not move on by itself, hence the moveNext after each one. 500 records less
        // 100 leaves the 400 counted below.
        for (int i = 0; i < 100; ++i) rows->deleteCurrent(), rows->moveNext();  // leave free pages behind
    }
    std::string before = fileBytes(source);
    auto driver = makeDriver();
    driver->compact(request(source), target);
    EXPECT_EQ(fileBytes(source), before);
    EXPECT_EQ(shell(target, "PRAGMA integrity_check;"), "ok");
    // Both files answer the same queries and the answers are compared with each other, so the
    // stored form of Paid does not matter. The separate check for 400 is needed because two equal
    // error messages would match as well.
    const char* checks = "SELECT count(*), min(Id), max(Id), sum(Paid) FROM People;"
                         "SELECT name FROM sqlite_schema WHERE type='index' ORDER BY name;"
                         "SELECT Value FROM MSysInfo WHERE Property='FormatVersion';"
                         "SELECT count(*) FROM MSysFields WHERE TableName='People';";
    EXPECT_EQ(shell(target, checks), shell(source, checks));
    EXPECT_EQ(shell(target, "SELECT count(*) FROM People;"), "400");
    // The + 1 turns "less than" into "no larger than": a target of exactly the source's size
    // passes.
    EXPECT_LT(std::filesystem::file_size(target), std::filesystem::file_size(source) + 1);
    auto out = openNative(target);
    // The shell sees only what SQLite records. The primary flag and the counter attribute are
    // checked by opening the copy through the driver.
    EXPECT_TRUE(out->indexes("People")[0].primary);
    EXPECT_EQ(out->fields("People")[0].attributes, attr::Counter);

    // The target exists now because the first compact made it. The second call spells the source's
    // own path with "./", so comparing the two strings would not find the match, and SameFile must
    // win although that file exists too.
    EXPECT_ERROR(ErrorCode::TargetExists, driver->compact(request(source), target));
    EXPECT_ERROR(ErrorCode::SameFile, driver->compact(request(source), dir.path("./src.mdb")));
    EXPECT_ERROR(ErrorCode::FileNotFound, driver->compact(request(dir.path("none.mdb")), dir.path("x.mdb")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("x.mdb")));
}

TEST(NativeCompact, RefusesADamagedSourceAndPointsToRepair)
{
    if (!haveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
    TempDir dir;
    std::string source = dir.path("src.mdb"), target = dir.path("out.mdb");
    newDatabase(source)->createTable("T", {field("A", type::Long)});
    // An index that misses the rows added while it was hidden from SQLite.
    shell(source, "CREATE INDEX i ON T(A); INSERT INTO T VALUES (1), (2);");
    // The root page has to be read while the schema row still exists, because the row put back
    // later must point at the same page. The index then holds 2 entries for a table of 3 records.
    std::string root = shell(source, "SELECT rootpage FROM sqlite_schema WHERE name='i';");
    shell(source, "PRAGMA writable_schema=ON; DELETE FROM sqlite_schema WHERE name='i';");
    shell(source, "INSERT INTO T VALUES (3);");
    shell(source, "PRAGMA writable_schema=ON; INSERT INTO sqlite_schema VALUES('index','i','T'," + root +
                      ",'CREATE INDEX i ON T(A)');");
    // Without real damage the rest would prove nothing, so the test stops here if the integrity
    // check passes.
    ASSERT_NE(shell(source, "PRAGMA integrity_check;"), "ok");
    // EXPECT_ERROR compares only the number; this catch also looks at the message, which must name
    // Repair.
    try {
        makeDriver()->compact(request(source), target);
        ADD_FAILURE() << "a damaged database was compacted";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DatabaseDamaged);
        EXPECT_NE(e.text().find("Repair"), std::string::npos) << e.text();
    }
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(NativeBulkLoad, StoresLikeARowSetInOneTransaction)
{
    TempDir dir;
    auto db = newDatabase(dir.path("b.mdb"));
    db->createTable("T", {field("Id", type::Long, 0, attr::Counter), field("When", type::DateTime),
                          field("Name", type::Text, 3)});
    // The primary key is Name, not the counter, so the duplicate and null errors below are about
    // Name.
    db->addIndex("T", IndexDef{"PK", parseIndexFields("Name"), true, true});
    {
        BulkLoader load(*db, "T");
        load.add({Value::integer(10), Value::text("2020-01-02"), Value::text("a")});
        load.add({Value(), Value(), Value::text("b")});
        // "long" has 4 characters for a field of 3. "A" collides with the "a" added earlier, as
        // the key ignores case.
        EXPECT_ERROR(ErrorCode::TextTooLong, load.add({Value(), Value(), Value::text("long")}));
        EXPECT_ERROR(ErrorCode::DuplicateValue, load.add({Value(), Value(), Value::text("A")}));
        EXPECT_ERROR(ErrorCode::NullInPrimaryKey, load.add({Value(), Value(), Value()}));
        // Not committed: nothing is stored.
    }
    EXPECT_TRUE(db->openRows("T")->atEnd());
    // The same number 10 and key "a" are accepted again, which they could not be had the first
    // load left anything behind.
    BulkLoader load(*db, "T");
    load.add({Value::integer(10), Value::text("2020-01-02"), Value::text("a")});
    load.add({Value(), Value(), Value::text("b")});
    load.commit();
    auto rows = db->openRows("T");
    EXPECT_EQ(rows->value(0).asInteger(), 10);
    EXPECT_EQ(toText(rows->value(1)), "2020-01-02");
    rows->moveNext();
    // The second record gave no number, so the counter went on from the given 10 to 11.
    EXPECT_EQ(rows->value(0).asInteger(), 11);
}

} // namespace
} // namespace orvane::engine::native::test
