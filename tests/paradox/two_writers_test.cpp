// Restructures against writers in other processes: a rewrite reads the
// records and renames its new file into place under the table's lock, and
// a writer that waited for it works on the table as it is afterwards
// (never two successes and one change lost, never a lost append).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/error.h"
#include "line_child.h"
#include "paradox_test_support.h"

using namespace paradox_test;

namespace {

// paradox_rival_writer in a process of its own.
class Rival : public LineChild {
public:
    explicit Rival(const std::vector<std::string>& args) : LineChild(PX_RIVAL_WRITER, args) {}
};

// Table t with a text field NAME and `records` records; keyed on NAME when
// `keyed`, with a field NOTE and a secondary index on it when `indexed`.
void makeTable(const TempDir& dir, int records, bool keyed = false, bool indexed = false)
{
    auto o = openDir(dir.name());
    std::vector<FieldDef> fields{{"NAME", type::Text, 10, 0}};
    if (indexed) fields.push_back({"NOTE", type::Text, 10, 0});
    o.db->createTable("t", fields);
    if (keyed) o.db->addIndex("t", IndexDef{"PrimaryKey", {{"NAME", false}}, true, true});
    if (indexed) o.db->addIndex("t", IndexDef{"NOTE", {{"NOTE", false}}, false, false});
    auto rows = o.db->openRows("t");
    for (int i = 0; i < records; ++i) {
        rows->addNew();
        rows->setValue(0, Value::text("r" + std::to_string(i)));
        rows->update();
    }
}

std::vector<std::string> fieldNames(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& f : openDir(dir).db->fields("t")) names.push_back(f.name);
    return names;
}

long recordCount(const std::string& dir)
{
    auto o = openDir(dir);
    auto rows = o.db->openRows("t");
    long n = 0;
    for (rows->moveFirst(); !rows->atEnd(); rows->moveNext()) ++n;
    return n;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

} // namespace

TEST(ParadoxTwoWriters, AddFieldFromTwoProcessesLosesNoField)
{
    TempDir dir;
    makeTable(dir, 3000);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string a = "A" + std::to_string(round), b = "B" + std::to_string(round);
        Rival first({dir.name(), "addfield", a}), second({dir.name(), "addfield", b});
        ASSERT_EQ(first.line(), "ready");
        ASSERT_EQ(second.line(), "ready");
        first.go();
        second.go();
        const std::string r1 = first.line(), r2 = second.line();
        const auto names = fieldNames(dir.name());
        // The one that waited adds its field to the other one's new table.
        EXPECT_EQ(r1, "ok");
        EXPECT_EQ(r2, "ok");
        EXPECT_TRUE(has(names, a));
        EXPECT_TRUE(has(names, b));
    }
    EXPECT_EQ(recordCount(dir.name()), 3000);
}

TEST(ParadoxTwoWriters, AppendDuringAddFieldIsKeptOrRefused)
{
    TempDir dir;
    makeTable(dir, 3000);
    Rival appender({dir.name(), "append", "100000"});
    ASSERT_EQ(appender.line(), "ready");
    appender.go();
    ASSERT_EQ(appender.line(), "appending");
    // The add-field reads the records while the appender keeps appending.
    openDir(dir.name()).db->addField("t", FieldDef{"ADDED", type::Text, 8, 0});
    const std::string result = appender.line();
    // The appender still holds the replaced file: its next write is refused,
    // and every append it reported is in the new table.
    long appended = 0;
    char error[16] = {};
    ASSERT_EQ(std::sscanf(result.c_str(), "appended %ld error %15s", &appended, error), 2) << result;
    EXPECT_STREQ(error, "3022");
    EXPECT_GT(appended, 0);
    EXPECT_EQ(recordCount(dir.name()), 3000 + appended);
    EXPECT_TRUE(has(fieldNames(dir.name()), "ADDED"));
}

TEST(ParadoxTwoWriters, AppendDuringDeleteTableLandsBeforeItOrIsRefused)
{
    // Keyed, so that appends also write the .PX (new keys fall between the
    // old ones and split blocks): a write into a deleted table would leave
    // its files behind.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        makeTable(dir, 2000, true);
        Rival appender({dir.name(), "append", "100000"});
        ASSERT_EQ(appender.line(), "ready");
        appender.go();
        ASSERT_EQ(appender.line(), "appending");
        openDir(dir.name()).db->deleteTable("t");
        // Every append the appender reported went in before the delete; the
        // next one finds the table gone.
        const std::string result = appender.line();
        long appended = 0;
        char error[16] = {};
        ASSERT_EQ(std::sscanf(result.c_str(), "appended %ld error %15s", &appended, error), 2) << result;
        EXPECT_STREQ(error, "3006");
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "files of the deleted table are left";
        EXPECT_TRUE(openDir(dir.name()).db->tables().empty());
    }
}

TEST(ParadoxTwoWriters, AppendDuringDeleteIndexDoesNotWriteTheIndexAgain)
{
    TempDir dir;
    makeTable(dir, 500, true, true);
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "t.X02"));
    Rival appender({dir.name(), "append", "1500"});
    ASSERT_EQ(appender.line(), "ready");
    appender.go();
    ASSERT_EQ(appender.line(), "appending");
    openDir(dir.name()).db->deleteIndex("t", "NOTE");
    // The appender keeps every record it adds, and keeps no index that is gone.
    EXPECT_EQ(appender.line(), "appended 1500");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "t.X02"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "t.Y02"));
    EXPECT_EQ(openDir(dir.name()).db->indexes("t").size(), 1u);
    EXPECT_EQ(recordCount(dir.name()), 2000);
}
