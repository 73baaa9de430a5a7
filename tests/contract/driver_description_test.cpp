// The drivers' descriptions as the engine and orvane-cli use them: the list
// of formats, and a driver added later that needs nothing but its
// description to serve a kind.
#include <gtest/gtest.h>

#include "contract_fixture.h"
#include "engine/driver.h"

using namespace contract_test;

namespace {

std::vector<std::string> names(const std::vector<FormatDescription>& formats)
{
    std::vector<std::string> out;
    for (const auto& f : formats) out.emplace_back(f.name);
    return out;
}

} // namespace

TEST(DriverDescriptions, FormatsAreTheDriversInOrder)
{
    const std::vector<std::string> expected{"Access",     "dBase III",   "dBase IV", "FoxPro 2.0",
                                            "FoxPro 2.5", "Paradox 3.X", "Btrieve",  "ODBC"};
    EXPECT_EQ(names(builtinFormats()), expected);
    EXPECT_EQ(names(Engine().formats()), expected);
}

TEST(DriverDescriptions, ADriverAddedLaterServesItsKindFromItsDescription)
{
    // The stand-in (contract_fixture.h) is tried before the built-in driver.
    Engine engine;
    EXPECT_NE(errorOf([&] { engine.open("somewhere", false, false, "Paradox 3.X;"); }), ErrorCode::NotYetSupported);
    engine.addDriver(std::make_unique<LaterDriver>());
    EXPECT_EQ(errorOf([&] { engine.open("somewhere", false, false, "Paradox 3.X;"); }), ErrorCode::NotYetSupported);
    auto formats = engine.formats();
    EXPECT_EQ(std::count_if(formats.begin(), formats.end(), [](const auto& f) { return f.name == "Paradox 3.X"; }), 1);
}

TEST(DriverDescriptions, OpenDatabasesSayWhatTheirDriverCanDo)
{
    Fixture native(Kind::Native), xbase(Kind::Xbase);
    const Capabilities n = native.open()->description().can, x = xbase.open()->description().can;
    EXPECT_TRUE(n.addIndexes && n.primaryKeys && n.repair);
    EXPECT_EQ(n.compact, Compaction::Own);
    EXPECT_TRUE(x.createTables && x.addFields && x.addIndexes && x.repair);
    EXPECT_FALSE(x.primaryKeys);
    EXPECT_EQ(native.engine().describe(native.dir().string() + "/people.odb", {}).name, "native");
}
