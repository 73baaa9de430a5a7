// Damaged files and index files: what opens read-only and why,
// what is refused, and that nothing is written to a file Orvane cannot keep.
#include <gtest/gtest.h>

#include <functional>

#include "engine/error.h"
#include "engine/value_text.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

// A small dBase III table with two records, as bytes.
std::vector<std::uint8_t> sampleTable(TempDir& dir)
{
    {
        auto o = openDir(dir.name());
        o.db->createTable("t", {{"NAME", type::Text, 6, 0}, {"QTY", type::Integer, 0, 0}});
        auto rows = o.db->openRows("t");
        for (int i = 1; i <= 2; ++i) {
            rows->addNew();
            rows->setValue(0, Value::text("r" + std::to_string(i)));
            rows->setValue(1, Value::integer(i));
            rows->update();
        }
    }
    auto b = readBytes(dir.path() / "t.dbf");
    fs::remove(dir.path() / "t.dbf");
    return b;
}

} // namespace

TEST(XbaseSafety, DamagedFilesOpenReadOnlyWithTheReasonAndAreNeverWritten)
{
    TempDir dir;
    auto good = sampleTable(dir);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* reason;
        std::size_t records;
    } cases[] = {
        {"fewer records than the header says", [](auto& b) { b.resize(b.size() - 10); }, "fewer records", 1},
        {"no header terminator", [](auto& b) { b[96] = 0x00; }, "no terminator", 2},
        {"field lengths beyond the record", [](auto& b) { b[10] = 5; }, "field lengths", 2},
        {"record count far too high", [](auto& b) { b[4] = 0xFF; b[5] = 0xFF; }, "fewer records", 2},
        {"record length zero", [](auto& b) { b[10] = 0; b[11] = 0; }, "record length is zero", 0},
        {"header length past the end", [](auto& b) { b[8] = 0xFF; b[9] = 0xFF; }, "cut short inside its header", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        c.damage(bytes);
        writeBytes(dir.path() / "t.dbf", bytes);
        auto o = openDir(dir.name());
        auto rows = o.db->openRows("t");
        EXPECT_TRUE(rows->readOnly());
        EXPECT_NE(rows->readOnlyReason().find(c.reason), std::string::npos) << rows->readOnlyReason();
        EXPECT_EQ(dumpRows(*rows).size(), c.records);
        std::size_t scanned = 0;
        rows->forEachRecord([&](const Record&) { return ++scanned, true; });
        EXPECT_EQ(scanned, c.records);
        if (rows->hasCurrent() || !(rows->atStart() && rows->atEnd())) {
            rows->moveFirst();
            if (rows->hasCurrent()) {
                EXPECT_EQ(errorOf([&] { rows->edit(); }), ErrorCode::ReadOnly);
            }
        }
        EXPECT_EQ(errorOf([&] { rows->addNew(); }), ErrorCode::ReadOnly);
        EXPECT_EQ(errorOf([&] { o.db->addField("t", {"X", type::Boolean, 0, 0}); }), ErrorCode::ReadOnly);
        EXPECT_EQ(readBytes(dir.path() / "t.dbf"), bytes);
    }
    // dBase II: a field that reaches past the record is not read.
    std::vector<std::uint8_t> two(521 + 2 * 4, ' ');
    std::fill(two.begin(), two.begin() + 521, 0);
    two[0] = 0x02;
    two[1] = 2;                                   // records
    two[6] = 4;                                   // record length
    std::copy_n("NAME", 4, &two[8]);
    two[8 + 11] = 'C';
    two[8 + 12] = 3;
    std::copy_n("WIDE", 4, &two[24]);
    two[24 + 11] = 'C';
    two[24 + 12] = 200;                           // far past the 4-byte record
    two[40] = 0x0D;
    writeBytes(dir.path() / "t.dbf", two);
    {
        auto rows = openDir(dir.name()).db->openRows("t");
        EXPECT_NE(rows->readOnlyReason().find("field lengths"), std::string::npos) << rows->readOnlyReason();
        EXPECT_EQ(rows->fields().size(), 1u);
        EXPECT_EQ(dumpRows(*rows).size(), 2u);
    }
    // Cut inside the header, or not an xBase file at all: a clear error.
    writeBytes(dir.path() / "t.dbf", std::vector<std::uint8_t>(good.begin(), good.begin() + 20));
    EXPECT_EQ(errorOf([&] { openDir(dir.name()).db->openRows("t"); }), ErrorCode::DatabaseDamaged);
    writeBytes(dir.path() / "t.dbf", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(errorOf([&] { openDir(dir.name()).db->openRows("t"); }), ErrorCode::NotADatabase);
}

TEST(XbaseSafety, MissingOrDamagedMemoFileIsNamedAndTheTableDoesNotOpen)
{
    TempDir dir;
    auto o = openDir(dir.name(), "FoxPro 2.5");
    o.db->createTable("m", {{"NOTE", type::Memo, 0, 0}});
    fs::rename(dir.path() / "m.fpt", dir.path() / "m.bak");
    try {
        o.db->openRows("m");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::MemoFileMissing);
        EXPECT_NE(e.text().find("m.fpt"), std::string::npos) << e.text();
    }
    writeBytes(dir.path() / "M.FPT", {0, 0, 0});  // found without regard to case; too short
    try {
        o.db->openRows("m");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DatabaseDamaged);
        EXPECT_NE(e.text().find("M.FPT"), std::string::npos) << e.text();
    }
    EXPECT_EQ(o.db->fields("m").size(), 1u);  // the structure is still shown
}

// A memo whose stated length runs past the end of its file reads as what
// the file holds (here nothing), without reading or allocating beyond it.
TEST(XbaseSafety, MemoLengthsPastTheEndOfTheFileAreCutThere)
{
    TempDir dir;
    auto o = openDir(dir.name(), "FoxPro 2.5");
    o.db->createTable("m", {{"NOTE", type::Memo, 0, 0}});
    {
        auto rows = o.db->openRows("m");
        rows->addNew();
        rows->setValue(0, Value::text("short"));
        rows->update();
    }
    auto memo = readBytes(dir.path() / "m.fpt");
    memo.resize(512 + 8);  // the memo's block header is the file's last 8 bytes
    memo[512 + 4] = 0x7F;  // and says 2 GB follow
    writeBytes(dir.path() / "m.fpt", memo);
    auto rows = o.db->openRows("m");
    EXPECT_EQ(dumpRows(*rows), (std::vector<std::string>{""}));
}

TEST(XbaseSafety, IndexFilesAreListedAndKeepTheTableReadOnly)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    o.db->createTable("t", {{"NAME", type::Text, 6, 0}});
    // An .ndx named in the table's .inf file: key expression at 24, unique flag at 23.
    std::vector<std::uint8_t> ndx(512, 0);
    std::string key = "UPPER(NAME)";
    std::copy(key.begin(), key.end(), ndx.begin() + 24);
    ndx[23] = 1;
    writeBytes(dir.path() / "BYNAME.NDX", ndx);
    std::string inf = "NDX1=byname.ndx\r\n";
    writeBytes(dir.path() / "t.inf", {inf.begin(), inf.end()});
    auto tags = o.db->indexes("t");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].name, "BYNAME");
    EXPECT_EQ(tags[0].fieldText(), "+UPPER(NAME)");
    EXPECT_TRUE(tags[0].unique);
    auto rows = o.db->openRows("t");
    EXPECT_TRUE(rows->readOnly());
    EXPECT_NE(rows->readOnlyReason().find("BYNAME.NDX"), std::string::npos) << rows->readOnlyReason();
    IndexDef primary{"X", {{"NAME", false}}, false, true};
    EXPECT_EQ(errorOf([&] { o.db->addIndex("t", primary); }), ErrorCode::NotSupported);
    EXPECT_EQ(errorOf([&] { o.db->deleteIndex("t", "nothere"); }), ErrorCode::NoSuchIndex);
}

TEST(XbaseSafety, StructuralCdxTagsOfSampleFilesAreRead)
{
    std::string root = fixtures();
    if (root.empty()) FAIL() << "the sample files are missing from tests/data/dbase";
    TempDir dir;
    for (const char* f : {"calls.dbf", "calls.CDX", "calls.FPT"}) fs::copy_file(fs::path(root) / f, dir.path() / f);
    auto o = openDir(dir.name(), "FoxPro 2.5");
    auto tags = o.db->indexes("calls");
    ASSERT_FALSE(tags.empty());
    for (const auto& t : tags) {
        EXPECT_FALSE(t.name.empty());
        EXPECT_FALSE(t.fields.at(0).name.empty());
        std::cout << "[ tag ] " << t.name << " " << t.fieldText() << (t.unique ? " unique" : "") << "\n";
    }
    EXPECT_TRUE(o.db->openRows("calls")->readOnly());
}
