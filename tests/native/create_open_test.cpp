// Creating native databases and opening SQLite files: what is recorded, and
// the error each kind of bad file gets.
#include <sys/stat.h>

#include "engine/engine.h"
#include "engine/open_files.h"
#include "engine/value.h"
#include "native_test_support.h"

namespace orvane::engine::native::test {
namespace {

TEST(NativeCreate, RecordsVersionLocaleAndListsOnlySystemTables)
{
    if (!haveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
    TempDir dir;
    struct Case {
        int option;
        const char* version;
    };
    // Format option 1 records version 1.0 and option 0 records 1.1. Each case gets a file of its
    // own, since creating over an existing one is refused.
    for (Case c : {Case{1, "1.0"}, Case{0, "1.1"}}) {
        std::string path = dir.path("v" + std::to_string(c.option) + ".mdb");
        auto db = createDatabase(path, ukLocale, c.option, quickSettings());
        // The database is still open here, so what the shell finds must already be committed and
        // readable by another process.
        EXPECT_EQ(shell(path, "SELECT Value FROM MSysInfo WHERE Property='FormatVersion';"), c.version);
        EXPECT_EQ(shell(path, "SELECT Value FROM MSysInfo WHERE Property='Locale';"), ukLocale);
        EXPECT_EQ(shell(path, "PRAGMA integrity_check;"), "ok");
        auto tables = db->tables();
        // An empty list would pass the loop below without checking anything.
        ASSERT_FALSE(tables.empty());
        for (const auto& t : tables) EXPECT_TRUE(t.system) << t.name;
    }
}

TEST(NativeCreate, RefusesExistingFileBadOptionAndBadLocale)
{
    TempDir dir;
    std::string existing = dir.path("taken.mdb");
    { std::ofstream(existing) << "keep me"; }
    EXPECT_ERROR(ErrorCode::DatabaseExists, createDatabase(existing, ukLocale, 0, quickSettings()));
    // The content is read back because an error alone would not show that the existing file was
    // left untouched.
    std::ifstream in(existing);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "keep me");

    EXPECT_ERROR(ErrorCode::InvalidFormatOption, createDatabase(dir.path("o.mdb"), ukLocale, 2, quickSettings()));
    // Among these are a missing LANGID, a code page that is no number, a repeated key, a key
    // without a value, an unknown key, and 0x10000, one more than 16 bits hold.
    for (const char* bad : {"", ";CP=1252", ";LANGID=0x0809;CP=abc", ";LANGID=0x0809;LANGID=0x0409", "LANGID",
                            ";LANGID=0x0809;COLOUR=1", ";LANGID=0x10000"}) {
        std::string path = dir.path("locale.mdb");
        EXPECT_ERROR(ErrorCode::InvalidLocale, createDatabase(path, bad, 0, quickSettings())) << bad;
        // All cases share one path, so a file left by one refusal would be in the way of the next.
        EXPECT_FALSE(std::filesystem::exists(path)) << bad;
    }
    EXPECT_ERROR(ErrorCode::DirectoryNotFound, createDatabase(dir.path("no/such/dir.mdb"), ukLocale, 0, quickSettings()));
}

TEST(NativeOpen, EachBadFileGetsItsOwnError)
{
    TempDir dir;
    std::string text = dir.path("notes.mdb");
    { std::ofstream(text) << "This is a text file, not a database.\n"; }
    std::string truncated = dir.path("cut.mdb");
    {
        // The database must be closed before the file is cut, which the end of this block sees to.
        // 200 notes of 500 characters make about 100,000 characters, enough to spread over many
        // pages.
        auto db = newDatabase(truncated);
        db->createTable("Big", {field("Note", type::Memo)});
        auto rows = db->openRows("Big");
        for (int i = 0; i < 200; ++i) {
            rows->addNew();
            rows->setValue(0, Value::text(std::string(500, 'x')));
            rows->update();
        }
    }
    // Cutting the second half leaves the SQLite header at the start intact, so the file still
    // looks like a database but lacks pages the header counts.
    std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) / 2);
    // The length of 18 is given because the text contains zero bytes: 16 bytes of SQLite signature
    // and 2 of page size (0x1000, 4096), well short of the 100-byte header.
    std::string shortHeader = dir.path("short.mdb");
    { std::ofstream(shortHeader, std::ios::binary).write("SQLite format 3\0\x10\x00", 18); }

    EXPECT_ERROR(ErrorCode::FileNotFound, openNative(dir.path("missing.mdb")));
    EXPECT_ERROR(ErrorCode::IsDirectory, openNative(dir.path("")));
    // The signature decides between the errors: the text file has none and is not a database,
    // while the next two have it and count as damaged.
    EXPECT_ERROR(ErrorCode::NotADatabase, openNative(text));
    EXPECT_ERROR(ErrorCode::DatabaseDamaged, openNative(truncated));
    EXPECT_ERROR(ErrorCode::DatabaseDamaged, openNative(shortHeader));
}

TEST(NativeOpen, FileWithoutWritePermissionOpensReadOnly)
{
    TempDir dir;
    std::string path = dir.path("locked.mdb");
    {
        auto db = newDatabase(path);
        db->createTable("T", {field("Name", type::Text, 20)});
        auto rows = db->openRows("T");
        rows->addNew();
        rows->setValue(0, Value::text("kept"));
        rows->update();
    }
    ::chmod(path.c_str(), 0444);
    // Read-only access is not asked for here. The driver falls back to it by itself and must give
    // the reason.
    auto db = openNative(path);
    EXPECT_TRUE(db->readOnly());
    EXPECT_NE(db->readOnlyReason().find("write permission"), std::string::npos) << db->readOnlyReason();
    // Changes to the design and, further down, to the records are both refused, while reading goes
    // on working.
    EXPECT_ERROR(ErrorCode::ReadOnly, db->createTable("U", {field("A", type::Long)}));
    EXPECT_ERROR(ErrorCode::ReadOnly, db->addField("T", field("B", type::Long)));
    EXPECT_ERROR(ErrorCode::ReadOnly, db->deleteTable("T"));
    auto rows = db->openRows("T");
    EXPECT_EQ(rows->value(0).asText(), "kept");
    EXPECT_ERROR(ErrorCode::ReadOnly, rows->edit());
    EXPECT_ERROR(ErrorCode::ReadOnly, rows->addNew());
    EXPECT_ERROR(ErrorCode::ReadOnly, rows->deleteCurrent());

    // The claim on the path is held for a read-only open too, and is gone once both the row set
    // and the database are closed.
    EXPECT_TRUE(OpenFileClaim::isOpen(path));
    rows->close();
    db->close();
    EXPECT_FALSE(OpenFileClaim::isOpen(path));

    ::chmod(path.c_str(), 0644);
    // The file can be written again, so read-only now comes from the request alone.
    auto asked = openNative(path, false, true);
    EXPECT_TRUE(asked->readOnly());
    EXPECT_ERROR(ErrorCode::ReadOnly, asked->createTable("U", {field("A", type::Long)}));
}

TEST(NativeOpen, ExclusiveOpenKeepsOthersOutButServesItsOwnRowSets)
{
    TempDir dir;
    std::string path = dir.path("excl.mdb");
    // The temporary database closes at the end of this statement; left open, it would stand in the
    // way of the exclusive open.
    newDatabase(path)->createTable("T", {field("N", type::Long)});
    {
        auto db = openNative(path, true);
        auto rows = db->openRows("T");  // shares the exclusive connection
        rows->addNew();
        rows->setValue(0, Value::integer(7));
        rows->update();
        // Others are kept out on both ways in, opening the database and opening a row set straight
        // from the driver, even with the same process asking.
        EXPECT_ERROR(ErrorCode::FileInUse, openNative(path));
        EXPECT_ERROR(ErrorCode::FileInUse, makeDriver()->openRows(request(path), "T"));
        // Closing the database with a row set still open ends only the database's own calls; the
        // row set can still read its record.
        db->close();
        EXPECT_EQ(rows->value(0).asInteger(), 7);  // the row set outlives the database
        EXPECT_ERROR(ErrorCode::DatabaseClosed, db->tables());
    }
    // The row set ended with the block, so the exclusive hold is gone and an ordinary open finds
    // the stored 7.
    auto again = openNative(path);
    EXPECT_EQ(again->openRows("T")->value(0).asInteger(), 7);
}

TEST(NativeOpen, EngineRoutesByHeaderNotByName)
{
    TempDir dir;
    // The extension says nothing useful, so only the file's content can lead the engine to the
    // right driver.
    std::string path = dir.path("data.sqlite-not-mdb.xyz");
    newDatabase(path)->createTable("People", {field("Name", type::Text, 30)});
    Engine engine;
    auto db = engine.open(path);
    EXPECT_EQ(db->name(), path);
    // The name and connect string the open database reports must be enough to reach the same file
    // again.
    auto rows = engine.openRows(db->name(), db->connectString(), "People");
    EXPECT_TRUE(rows->atEnd());
    // TableNotFound, rather than an error about the file, shows that the path was recognised and
    // opened before the table was looked up.
    EXPECT_ERROR(ErrorCode::TableNotFound, engine.openRows(path, {}, "Nobody"));
}

} // namespace
} // namespace orvane::engine::native::test
