// Find on a real native table: every row of the grammar table finds the
// same first record (or error) as the plain evaluator, the position rules
// hold, and hostile conditions leave every table and record in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>

#include "engine/database.h"
#include "engine/error.h"
#include "engine/expr/condition.h"
#include "engine/native/native_driver.h"
#include "engine/rowset.h"
#include "engine/settings.h"
#include "grammar_rows.h"
#include "sample_table.h"

namespace orvane::engine::expr::testing {
namespace {

class NativeFind : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-find-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        settings_.set("Native", "BusyTimeout", "100");
        db_ = native::createDatabase((dir_ / "find.mdb").string(), ";LANGID=0x0809;CP=1252;COUNTRY=0", 0, settings_);
        db_->createTable("Sample", sampleFields());
        db_->addIndex("Sample", IndexDef{"CityIndex", {{"City", false}}, false, false});
        db_->createTable("Other", {{"N", type::Long, 4, 0}});
        rows_ = db_->openRows("Sample");
        for (const auto& r : sampleRecords()) {
            rows_->addNew();
            for (std::size_t i = 0; i < r.size(); ++i)
                if (!r[i].isNull()) rows_->setValue(static_cast<int>(i), r[i]);
            rows_->update();
        }
        auto other = db_->openRows("Other");
        other->addNew();
        other->setValue(0, Value::integer(7));
        other->update();
        rows_->moveFirst();
    }
    void TearDown() override
    {
        rows_.reset();
        if (db_) db_->close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The ID found, 0 for no match, or minus the error number.
    int find(const std::string& condition)
    {
        try {
            rows_->findFirst(condition);
        } catch (const Error& e) {
            return -e.number();
        }
        return rows_->noMatch() ? 0 : static_cast<int>(rows_->value(0).asInteger());
    }

    std::vector<int> ids(const std::string& table)
    {
        std::vector<int> out;
        auto r = db_->openRows(table);
        for (r->moveFirst(); !r->atEnd(); r->moveNext()) out.push_back(static_cast<int>(r->value(0).asInteger()));
        return out;
    }

    std::filesystem::path dir_;
    Settings settings_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<RowSet> rows_;
};

// The plain evaluator's find over the sample records in order, in the same
// terms as find(): it stops at the first match, so a record after it that
// would fail is never evaluated.
int plainFind(const std::string& condition)
{
    try {
        auto c = parseCondition(condition, sampleFields());
        for (const auto& r : sampleRecords())
            if (matches(*c, r)) return static_cast<int>(r[0].asInteger());
    } catch (const Error& e) {
        return -e.number();
    }
    return 0;
}

TEST_F(NativeFind, EveryGrammarRowFindsWhatTheEvaluatorFinds)
{
    for (const auto& row : matchRows()) {
        int expected = row.ids.empty() ? 0 : *row.ids.begin();
        EXPECT_EQ(plainFind(row.condition), expected) << row.condition;
        EXPECT_EQ(find(row.condition), expected) << row.condition;
    }
    for (const auto& row : errorRows()) EXPECT_EQ(find(row.condition), plainFind(row.condition)) << row.condition;
}

TEST_F(NativeFind, FindsInTheWholeRowSetAndKeepsThePositionOnNoMatch)
{
    rows_->moveLast();
    EXPECT_EQ(find("City = 'London'"), 1);  // the first of the row set, not the next after the current
    rows_->moveLast();
    EXPECT_EQ(find("City = 'Rome'"), 0);
    ASSERT_TRUE(rows_->hasCurrent());
    EXPECT_EQ(rows_->value(0).asInteger(), 5);
    EXPECT_EQ(find("City In ('BERLIN') And ID > 1"), 5);
}

// Another program's date texts differ from ours after the day; the SQL
// prefilter must not lose them.
TEST_F(NativeFind, DatesStoredByOtherProgramsAreFound)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "find.mdb").string().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "UPDATE Sample SET Born = '1960-02-29T00:00:00' WHERE ID = 2;"
                           "UPDATE Sample SET Born = '2024-02-29' WHERE ID = 5;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(find("Born = #2/29/1960#"), 2);
    EXPECT_EQ(find("Born >= #2/29/2024# And Born <= #2/29/2024#"), 5);
    EXPECT_EQ(find("Born > #1/1/2024#"), 5);
}

TEST_F(NativeFind, HostileConditionsChangeNothing)
{
    const char* conditions[] = {
        "ID = 1; DROP TABLE Other",
        "ID = 1); DROP TABLE Other; --",
        "City = 'x'); DROP TABLE Other; --'",
        "City = 'x''); DROP TABLE Other; --'",
        "City = \"x\"\"; DELETE FROM Sample; --\"",
        "[City]; DELETE FROM Sample; --] = 1",
        "[City\"] = 1",
        "ID In (SELECT N FROM Other)",
        "City = 'a' /* */ Or 1 = 1",
        "City = 'London' -- ' Or 1 = 1",
        "City Like '%' Or City Like '_'",
        "City = char(39) || 'x'",
    };
    for (const char* c : conditions) find(c);
    EXPECT_EQ(ids("Sample"), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ids("Other"), (std::vector<int>{7}));
    // A quote doubled inside a literal is part of the value, never the end of it.
    EXPECT_EQ(find("City = 'x''); DROP TABLE Other; --'"), 0);
    EXPECT_EQ(find("Name = 'O''Brien'"), 1);
    EXPECT_EQ(ids("Other"), (std::vector<int>{7}));
}

} // namespace
} // namespace orvane::engine::expr::testing
