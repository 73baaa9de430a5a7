// Every xBase table among the sample files made by other programs, read by
// Orvane and by python3-dbfread: field names, types and every value agree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>

#include "engine/error.h"
#include "engine/names.h"
#include "engine/xbase/code_page.h"
#include "engine/xbase/xbase_table.h"
#include "xbase_test_support.h"

using namespace xbase_test;
namespace xb = orvane::engine::xbase;

namespace {

std::string pythonCodec(int page)
{
    switch (page) {
    case 10000: return "mac_roman";
    case 936: return "gbk";
    case 950: return "big5";
    default: return "cp" + std::to_string(page);
    }
}

// Copies a table with the files beside it that share its name.
fs::path copyTable(const fs::path& dbf, const fs::path& dir)
{
    std::string stem = dbf.stem().string();
    for (const auto& e : fs::directory_iterator(dbf.parent_path())) {
        std::string s = e.path().stem().string();
        if (e.is_regular_file() && sameName(s, stem)) fs::copy_file(e.path(), dir / e.path().filename());
    }
    return dir / dbf.filename();
}

std::vector<fs::path> sampleTables()
{
    std::vector<fs::path> out;
    std::string root = fixtures();
    if (root.empty()) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && sameName(e.path().extension().string(), ".dbf")) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(XbaseFixtures, EveryTableReadsAsDbfreadReadsIt)
{
    auto tables = sampleTables();
    if (tables.empty()) FAIL() << "the sample files are missing from tests/data/dbase";
    if (!havePython()) GTEST_SKIP() << "python3-dbfread is not installed";
    int compared = 0;
    for (const auto& original : tables) {
        SCOPED_TRACE(original.string());
        TempDir dir;
        fs::path dbf = copyTable(original, dir.path());
        auto before = readBytes(dbf);
        std::string table = dbf.stem().string();
        auto o = openDir(dir.name(), "dBase III", {}, true);
        std::unique_ptr<RowSet> rows;
        int page = 0;
        try {
            xb::TableOptions opts;
            opts.readOnly = true;
            xb::XbaseTable t(dbf.string(), table, opts);
            page = t.codePage().number();
            rows = o.db->openRows(table);
        } catch (const Error& e) {
            // Orvane refuses only tables whose memo file is missing; so does the judge.
            EXPECT_EQ(e.code(), ErrorCode::MemoFileMissing) << e.text();
            JudgeTable judged = dbfread(dbf.string());
            EXPECT_FALSE(judged.error.empty()) << "the judge reads a table that Orvane refused: " << e.text();
            continue;
        }
        EXPECT_TRUE(rows->readOnly());  // opened read-only: nothing is ever written to a sample
        JudgeTable judged = dbfread(dbf.string(), pythonCodec(page));
        if (original.filename() == "mazovia.dbf") {
            // Its records begin with 0x00 instead of a blank: dbfread skips them as not
            // live, dBase and Orvane show every record that is not marked '*'.
            EXPECT_TRUE(judged.records.empty());
            EXPECT_EQ(dumpRows(*rows).size(), 2u);
            continue;
        }
        if (!judged.error.empty()) {
            // The judge cannot read some files (unknown field types, bytes undefined in its
            // code page); Orvane must still have opened them.
            std::cout << "[ judge cannot read ] " << original.filename() << ": " << judged.error << "\n";
            continue;
        }
        // Visual FoxPro's _NullFlags field is a system field that Orvane does not show.
        std::vector<std::size_t> shown;
        for (std::size_t i = 0; i < judged.fields.size(); ++i)
            if (judged.fields[i].type != '0') shown.push_back(i);
        ASSERT_EQ(rows->fields().size(), shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(rows->fields()[i].name, judged.fields[shown[i]].name);
        for (auto& r : judged.records) {
            ASSERT_EQ(r.size(), judged.fields.size());
            std::vector<JudgeValue> kept;
            for (auto i : shown) kept.push_back(r[i]);
            r = kept;
        }
        EXPECT_EQ(compareRows(*rows, judged), "");
        EXPECT_EQ(readBytes(dbf), before);
        ++compared;
    }
    std::cout << "[ compared ] " << compared << " of " << tables.size() << " tables\n";
    EXPECT_GT(compared, 30);
}
