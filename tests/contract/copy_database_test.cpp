// The copy of one database into another through the contract: an xBase
// directory into a new native database (Compact's copy serves any driver),
// and a failure that names where it stopped and keeps the error's number.
#include <gtest/gtest.h>

#include "contract_fixture.h"
#include "engine/copy/copy_database.h"
#include "engine/copy/copy_types.h"
#include "engine/native/native_driver.h"
#include "engine/rowset.h"
#include "engine/value_text.h"

using namespace contract_test;

namespace {

std::vector<std::string> rowsOf(Database& db, const std::string& table)
{
    std::vector<std::string> out;
    db.openRows(table)->forEachRecord([&](const Record& r) {
        std::string line;
        for (const auto& v : r.values) line += toText(v) + "|";
        out.push_back(line);
        return true;
    });
    return out;
}

std::unique_ptr<Database> newNative(const Fixture& fx, const char* file)
{
    return native::createDatabase((fx.dir() / file).string(), ";LANGID=0x0809;CP=1252;COUNTRY=0", 0, Settings{});
}

} // namespace

TEST(CopyDatabase, XbaseDirectoryCopiesIntoNativeWithFieldsAndRecords)
{
    Fixture xbase(Kind::Xbase);
    auto source = xbase.open(true);
    auto plan = planCopy(*source, nativeTargetField);
    ASSERT_EQ(plan.size(), 1u);
    auto target = newNative(xbase, "copy.odb");
    copyTables(*source, plan, *target, "Copying");

    std::vector<std::string> names;
    for (const auto& f : target->fields("People")) names.push_back(f.name + ":" + std::to_string(f.type));
    std::vector<std::string> sourceNames;
    for (const auto& f : source->fields("People")) sourceNames.push_back(f.name + ":" + std::to_string(f.type));
    EXPECT_EQ(names, sourceNames);
    EXPECT_EQ(rowsOf(*target, "People"), rowsOf(*source, "People"));
    EXPECT_EQ(rowsOf(*target, "People").size(), 2u);
}

TEST(CopyDatabase, CountersKeepTheirNumbersAndIndexesFollow)
{
    Fixture fx(Kind::Native);
    auto source = fx.open();
    source->createTable("Numbered", {FieldDef{"ID", type::Long, 4, attr::Counter}, FieldDef{"Note", type::Text, 5, 0}});
    {
        auto rows = source->openRows("Numbered");
        for (const char* note : {"a", "b", "c"}) {
            rows->addNew();
            rows->setValue(1, Value::text(note));
            rows->update();
        }
        rows->moveFirst();
        rows->deleteCurrent();  // numbers 2 and 3 stay
    }
    source->addIndex("Numbered", IndexDef{"PrimaryKey", {IndexField{"ID", false}}, true, true});
    auto target = newNative(fx, "copy.odb");
    copyTables(*source, planCopy(*source, nativeTargetField), *target, "Copying");
    EXPECT_EQ(rowsOf(*target, "Numbered"), (std::vector<std::string>{"2|b|", "3|c|"}));
    auto indexes = target->indexes("Numbered");
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_TRUE(indexes[0].primary);
}

TEST(CopyDatabase, FailureNamesTheStageAndKeepsTheNumber)
{
    Fixture fx(Kind::Native);
    auto source = fx.open(true);
    auto target = newNative(fx, "copy.odb");
    target->createTable("People", {FieldDef{"X", type::Long, 4, 0}});
    std::string text;
    EXPECT_EQ(errorOf([&] { copyTables(*source, planCopy(*source, nativeTargetField), *target, "Copying 'src'"); },
                      &text),
              ErrorCode::TableExists);
    EXPECT_EQ(text, "Copying 'src' stopped at the table 'People': A table named 'People' already exists.");

    // A target without a loader: the copy stops at the table, NotSupported.
    Fixture xbase(Kind::Xbase);
    auto dir = xbase.open();
    dir->deleteTable("People");
    EXPECT_EQ(errorOf([&] { copyTables(*source, planCopy(*source, nativeTargetField), *dir, "Copying"); }),
              ErrorCode::NotSupported);
}
