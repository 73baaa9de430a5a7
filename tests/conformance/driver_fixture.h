// What the row-set conformance suite knows of a driver: one fixture per
// driver (tests/conformance/fixtures/), which says as data what the driver
// can do and gives the suite a database holding the contract table. Every
// test of the suite runs over every registered fixture.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/engine.h"
#include "engine/value.h"

namespace conformance {

namespace fs = std::filesystem;
using namespace orvane::engine;

// One sample value of a type the driver stores, and the text it reads back
// as (toText of the value read; some drivers read a type as a wider one).
struct TypeCase {
    int type = 0;
    int size = 0;
    Value value;
    std::string readsAs;
};

// A find condition and the records it matches, as positions (1 = the first
// record in row-set order) of the table's records.
struct FindCase {
    std::string condition;
    std::set<int> matches;
};

// The table the contract is tested on. A writable driver leaves `name`
// empty: the suite then creates the standard contract table
// (contract_table.h) through the engine and fills it. A read-only driver
// names a table of its sample file and writes down what it holds.
struct SampleTable {
    std::string name;
    // Every record's values in row-set order, as the driver reads them
    // (kind and text are compared).
    std::vector<std::vector<Value>> records;
    // A field whose values grow in row-set order: the suite finds every
    // match of a condition by asking for the first one after the last.
    std::string orderField;
    std::vector<FindCase> finds;
    // A table of the sample file with no records ("" when it has none).
    std::string emptyTable;
};

struct Capabilities {
    bool writable = false;
    // Long fields with attr::Counter; a driver without refuses to create one
    // with CounterNotAllowed.
    bool counters = false;
    // Primary keys (addIndex with primary): rows read in key order and a
    // duplicate key is refused with DuplicateValue.
    bool primaryKeys = false;
    // The types a table can be created with, with a value of each.
    std::vector<TypeCase> types;
    // Bookmarks this driver could never have made (InvalidBookmark), and a
    // well-formed one of no record (RecordDeleted).
    std::vector<std::string> malformedBookmarks;
    std::string absentBookmark;
    // A word the read-only reason of a read-only driver names: what the
    // user can do about it.
    std::string readOnlyHint;
};

class DriverFixture {
public:
    virtual ~DriverFixture() = default;
    // A short name, used in the test names: letters and digits only.
    virtual std::string name() const = 0;
    virtual Capabilities capabilities() const = 0;
    // Opens a database in the empty directory `dir` through `engine`: a new
    // one for a writable driver, a copy of its sample file for a read-only
    // one. Called again on the same `dir`, it opens the same database again;
    // with `readOnly`, as the user asks to open it read-only. A server
    // driver makes a database (or schema) of its own for each fixture object
    // and drops it in its destructor, which runs after the database closes.
    virtual std::unique_ptr<Database> open(Engine& engine, const fs::path& dir, bool readOnly = false) = 0;
    // The table the suite tests; see SampleTable.
    virtual SampleTable sample() const { return {}; }
};

using FixtureFactory = std::function<std::unique_ptr<DriverFixture>()>;

// A fixture as a test parameter: its factory and its name.
struct FixtureParam {
    FixtureFactory make;
    std::string name;
};
void PrintTo(const FixtureParam& p, std::ostream* os);

// Every registered fixture, in the order of their names.
const std::vector<FixtureParam>& fixtures();
bool registerFixture(FixtureFactory factory);

} // namespace conformance

// Registers a fixture class from its own file:
//   CONFORMANCE_FIXTURE(NativeFixture);
#define CONFORMANCE_FIXTURE(Type)                                                                                  \
    [[maybe_unused]] static const bool registered_##Type =                                                         \
        ::conformance::registerFixture([] { return std::unique_ptr<::conformance::DriverFixture>(new Type()); })
