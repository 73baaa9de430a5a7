// What a file names for opening (`orvane FILE`, a dropped file), chosen by
// its header: a database file itself, or a table file's directory in the
// format its header names, with the table; a driver added later takes its
// table files without anything else changing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "contract_fixture.h"

using namespace contract_test;

namespace {

struct TempDir {
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "orvane-target-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

void setByte(const fs::path& p, std::streamoff at, char value)
{
    std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(at);
    f.put(value);
}


ErrorCode targetError(const Engine& engine, const fs::path& file)
{
    try {
        engine.targetOfFile(file.string());
    } catch (const Error& e) {
        return e.code();
    }
    return ErrorCode::None;
}

} // namespace

TEST(FileTarget, ADatabaseFileIsItselfATableFileItsDirectory)
{
    TempDir dir;
    Engine engine;
    const fs::path db = dir.path / "shop.mdb";
    engine.create(db.string(), ";LANGID=0x0809;CP=1252;COUNTRY=0", 0)->close();
    FileTarget t = engine.targetOfFile(db.string());
    EXPECT_EQ(t.database, db.string());
    EXPECT_EQ(t.format, "Access");
    EXPECT_EQ(t.connect, "");
    EXPECT_EQ(t.table, "");

    {
        auto xbase = engine.open(dir.path.string() + "/", false, false, "dBase III;");
        xbase->createTable("Orders", {FieldDef{"NAME", type::Text, 10, 0}});
    }
    fs::path table;
    for (auto& e : fs::directory_iterator(dir.path))
        if (e.path().stem() == "Orders") table = e.path();
    ASSERT_FALSE(table.empty());
    // The version byte names the format, whatever the file's extension.
    const fs::path renamed = dir.path / "ORDERS.TXT";
    fs::rename(table, renamed);
    struct Case {
        char version;
        const char* format;
    };
    for (const Case& c : {Case{'\x03', "dBase III"}, Case{'\x8B', "dBase IV"}, Case{'\xF5', "FoxPro 2.5"}}) {
        SCOPED_TRACE(c.format);
        setByte(renamed, 0, c.version);
        t = engine.targetOfFile(renamed.string());
        EXPECT_EQ(t.database, dir.path.string() + "/");
        EXPECT_EQ(t.format, c.format);
        EXPECT_EQ(t.connect, std::string(c.format) + ";");
        EXPECT_EQ(t.table, "ORDERS");
    }
}

TEST(FileTarget, ALaterDriversTableFilesAndFilesNoDriverKnows)
{
    TempDir dir;
    Engine engine;
    writeFile(dir.path / "junk.dbf", std::string(200, 'x'));
    writeFile(dir.path / "empty.db", "");
    writeFile(dir.path / "Stock.db", "PX" + std::string(100, '\0'));
    EXPECT_EQ(targetError(engine, dir.path / "junk.dbf"), ErrorCode::NotADatabase);
    EXPECT_EQ(targetError(engine, dir.path / "empty.db"), ErrorCode::NotADatabase);
    EXPECT_EQ(targetError(engine, dir.path / "missing.dbf"), ErrorCode::FileNotFound);
    EXPECT_EQ(targetError(engine, dir.path / "Stock.db"), ErrorCode::NotADatabase);

    engine.addDriver(std::make_unique<LaterDriver>());
    FileTarget t = engine.targetOfFile((dir.path / "Stock.db").string());
    EXPECT_EQ(t.format, "Paradox 3.X");
    EXPECT_EQ(t.connect, "Paradox 3.X;");
    EXPECT_EQ(t.table, "Stock");
}
