// Opening xBase directories and their table catalogue.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include "engine/error.h"
#include "engine/xbase/xbase_driver.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

std::vector<FieldDef> oneField() { return {FieldDef{"NAME", type::Text, 10, 0}}; }

ErrorCode openError(const std::string& dir, const std::string& kind = "dBase III")
{
    try {
        openDir(dir, kind);
    } catch (const Error& e) {
        EXPECT_NE(e.text().find(dir.substr(0, dir.size() - 1)), std::string::npos) << e.text();
        return e.code();
    }
    return ErrorCode::None;
}

} // namespace

TEST(XbaseOpen, ServesTheFourDialectsWithoutRegardToCase)
{
    auto d = orvane::engine::xbase::makeDriver();
    for (const char* k : {"dBase III", "DBASE IV", "foxpro 2.0", "FoxPro 2.5"}) EXPECT_TRUE(d->servesKind(k)) << k;
    for (const char* k : {"Paradox 3.X", "dBase", "FoxPro", "odbc", ""}) EXPECT_FALSE(d->servesKind(k)) << k;
}

TEST(XbaseOpen, MissingUnreadableOrFileDirectoriesHaveTheirOwnErrors)
{
    TempDir dir;
    EXPECT_EQ(openError(dir.name() + "nowhere/"), ErrorCode::DirectoryNotFound);
    writeBytes(dir.path() / "plain.txt", {1, 2, 3});
    EXPECT_EQ(openError(dir.name() + "plain.txt/"), ErrorCode::DirectoryNotFound);
    if (::geteuid() != 0) {  // root reads every directory
        fs::create_directory(dir.path() / "locked");
        ::chmod((dir.path() / "locked").c_str(), 0);
        EXPECT_EQ(openError(dir.name() + "locked/"), ErrorCode::PermissionDenied);
    }
}

TEST(XbaseOpen, TablesAreTheDbfFilesWhateverTheirCaseAndNameGivesTheDirectoryBack)
{
    TempDir dir;
    {
        auto o = openDir(dir.name());
        o.db->createTable("Orders", oneField());
    }
    fs::copy_file(dir.path() / "Orders.dbf", dir.path() / "PARTS.DBF");
    fs::copy_file(dir.path() / "Orders.dbf", dir.path() / "mixed.Dbf");
    writeBytes(dir.path() / "notes.txt", {'x'});
    fs::create_directory(dir.path() / "sub.dbf");  // a directory is no table

    auto o = openDir(dir.name(), "FoxPro 2.5");
    std::vector<std::string> names;
    for (const auto& t : o.db->tables()) names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"mixed", "Orders", "PARTS"}));
    EXPECT_EQ(o.db->name(), dir.name());
    EXPECT_EQ(o.db->connectString(), "FoxPro 2.5;");
    EXPECT_EQ(o.db->fields("parts").size(), 1u);  // names are found without regard to case

    // What the database reports opens it again, without the trailing separator too.
    auto again = openDir(o.db->name(), "FoxPro 2.5");
    EXPECT_EQ(again.db->tables().size(), 3u);
    auto bare = openDir(dir.path().string(), "FoxPro 2.5");
    EXPECT_EQ(bare.db->name(), dir.name());

    try {
        o.db->fields("Missing");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::TableNotFound);
    }
}

TEST(XbaseOpen, TablesCreatedOrDeletedElsewhereAreSeenOnRefresh)
{
    TempDir dir;
    auto o = openDir(dir.name());
    EXPECT_TRUE(o.db->tables().empty());
    auto other = openDir(dir.name());
    other.db->createTable("A", oneField());
    EXPECT_TRUE(o.db->tables().empty());
    o.db->refreshTables();
    ASSERT_EQ(o.db->tables().size(), 1u);
    other.db->deleteTable("A");
    o.db->refreshTables();
    EXPECT_TRUE(o.db->tables().empty());
}

TEST(XbaseOpen, ClosedDatabaseRefusesFurtherCallsButItsRowSetsStayUsable)
{
    TempDir dir;
    auto o = openDir(dir.name());
    o.db->createTable("T", oneField());
    auto rows = o.db->openRows("T");
    o.db->close();
    o.db->close();
    EXPECT_THROW(o.db->tables(), Error);
    rows->addNew();
    rows->setValue(0, Value::text("still"));
    rows->update();
    EXPECT_EQ(dumpRows(*rows), (std::vector<std::string>{"still"}));
}

TEST(XbaseOpen, ReadOnlyDirectoryOpensWithAReason)
{
    TempDir dir;
    {
        auto o = openDir(dir.name());
        o.db->createTable("T", oneField());
    }
    // Root writes every directory: run as root, the check is made by a
    // child that has given root up for the unprivileged user 65534.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
        for (const auto& e : fs::directory_iterator(dir.path())) ASSERT_EQ(::chown(e.path().c_str(), 65534, 65534), 0);
    }
    ::chmod(dir.path().c_str(), 0555);
    auto check = [&]() -> int {
        auto o = openDir(dir.name());
        int failed = 0;
        if (!o.db->readOnly()) failed |= 1;
        if (o.db->readOnlyReason().find("cannot be written") == std::string::npos) failed |= 2;
        try {
            o.db->createTable("U", oneField());
            failed |= 4;
        } catch (const Error&) {
        }
        return failed;
    };
    if (root) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
            int failed = 100;
            try {
                failed = check();
            } catch (...) {
            }
            ::_exit(failed);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not read-only, 2: no reason, 4: a table was created, 100: no unprivileged child";
    } else {
        EXPECT_EQ(check(), 0) << "1: not read-only, 2: no reason, 4: a table was created";
    }
    ::chmod(dir.path().c_str(), 0755);
}
