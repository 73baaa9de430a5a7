// The base of every test of the suite: a temporary directory, the engine,
// the fixture's database with the contract table, and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_fixture.h"
#include "engine/error.h"
#include "engine/rowset.h"

namespace conformance {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class Contract : public ::testing::TestWithParam<FixtureParam> {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new row set on the contract table (or on `table`).
    std::unique_ptr<RowSet> rows(const std::string& table = {});
    int field(RowSet& r, const std::string& name) const;
    // Adds a record with these values (nulls left unset).
    static void add(RowSet& r, const std::vector<Value>& values);
    // The table's records as a row set on it reads them.
    std::vector<std::string> expected();

    TempDir dir;
    Engine engine;
    std::unique_ptr<DriverFixture> fixture;
    Capabilities can;
    SampleTable table;
    std::unique_ptr<Database> db;
};

// The text of a value as the suite compares it: its kind and toText.
std::string shown(const Value& v);
// The current record's values, shown.
std::string currentRecord(RowSet& r);
std::string recordText(const std::vector<Value>& values);
// `values` as a row set with these fields reads them: each converted to its
// field's type as the driver reports it (a driver may read a type as a
// wider one), then shown.
std::string recordText(const std::vector<Value>& values, const std::vector<FieldDef>& fields);
// Every record from the first (or from the last, backwards), shown.
std::vector<std::string> walk(RowSet& r, bool backwards = false);

// The error code of running `f` (ErrorCode::None when it succeeds); `text`
// gets the error's text.
ErrorCode codeOf(const std::function<void()>& f, std::string* text = nullptr);

std::string fixtureName(const ::testing::TestParamInfo<FixtureParam>& info);
std::vector<FixtureParam> fixturesWhere(const std::function<bool(const Capabilities&)>& pred);

} // namespace conformance

namespace orvane::engine {
// Error codes in test failures as their numbers and names' descriptions.
void PrintTo(ErrorCode code, std::ostream* os);
} // namespace orvane::engine

// Instantiates the TEST_Ps of `suite` (a class derived from Contract) over
// every fixture whose capabilities satisfy `pred`. A driver without the
// capability has none of these tests, rather than tests that pass empty.
#define CONFORMANCE_SUITE(suite, pred)                                                                             \
    GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(suite);                                                          \
    INSTANTIATE_TEST_SUITE_P(Drivers, suite, ::testing::ValuesIn(::conformance::fixturesWhere(pred)),              \
                             ::conformance::fixtureName)
