// Reading Paradox tables beyond what pxlib can judge: blobs from .MB files,
// the catalogue, moves and bookmarks, the reasons a table is read-only,
// protected tables and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/error.h"
#include "paradox_test_support.h"
#include "pxlib_judge.h"

namespace paradox_test {
namespace {

std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(ParadoxRead, BlobsComeWholeFromTheirBlocks)
{
    auto o = openDir((sampleDir() / "fields").string() + "/", {}, true);
    // Graphics: bitmaps whose own header gives their length, in a block of
    // their own and in shared blocks alike.
    auto g = o.db->openRows("graphic");
    int pictures = 0;
    g->forEachRecord([&](const Record& r) {
        const Bytes& b = r.values[1].asBytes();
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(le32(b, 2), b.size());
        ++pictures;
        return true;
    });
    EXPECT_EQ(pictures, 3);
    // A memo longer than its leader comes from the .MB file whole.
    auto m = o.db->openRows("memo");
    const std::string& text = m->value(1).asText();
    EXPECT_GT(text.size(), 240u);
    EXPECT_EQ(text.substr(0, 22), "0123456789001234567890");
    EXPECT_EQ(text.find('\0'), std::string::npos);
}

TEST(ParadoxRead, CatalogueShowsTablesFieldsAndIndexes)
{
    auto o = openDir((sampleDir() / "db").string() + "/", {}, true);
    std::vector<std::string> names;
    for (const auto& t : o.db->tables()) names.push_back(t.name);
    // ROMAN8.db: the extension in any letter case.
    EXPECT_NE(std::find(names.begin(), names.end(), "ROMAN8"), names.end());
    auto idx = o.db->indexes("customer");  // table names without regard to case
    ASSERT_EQ(idx.size(), 2u);
    EXPECT_EQ(idx[0].name, "PrimaryKey");
    EXPECT_TRUE(idx[0].primary);
    EXPECT_TRUE(idx[0].unique);
    EXPECT_EQ(idx[0].fieldText(), "+CustNo");
    EXPECT_EQ(idx[1].name, "City");
    EXPECT_FALSE(idx[1].unique);
    auto f = o.db->fields("CUSTOMER");
    EXPECT_EQ(f[0].type, type::Long);
    EXPECT_TRUE(f[0].isCounter());
    EXPECT_EQ(f[8].type, type::Memo);
    EXPECT_EQ(o.db->indexes("CONTACTS").size(), 0u);
    EXPECT_EQ(errorOf([&] { o.db->fields("NOSUCH"); }), static_cast<int>(ErrorCode::TableNotFound));
}

TEST(ParadoxRead, MovesAndBookmarksFollowTheBlockChain)
{
    auto o = openDir((sampleDir() / "areas").string() + "/", {}, true);
    auto rows = o.db->openRows("STATES");  // 53 records in two blocks, in key order
    std::vector<std::string> forward;
    for (rows->moveFirst(); !rows->atEnd(); rows->moveNext()) forward.push_back(rows->value(0).asText());
    ASSERT_EQ(forward.size(), 53u);
    EXPECT_TRUE(std::is_sorted(forward.begin(), forward.end()));
    std::vector<std::string> backward;
    for (rows->moveLast(); !rows->atStart(); rows->movePrevious()) backward.push_back(rows->value(0).asText());
    EXPECT_EQ(std::vector<std::string>(backward.rbegin(), backward.rend()), forward);
    rows->moveFirst();
    for (int i = 0; i < 30; ++i) rows->moveNext();  // into the second block
    std::string mark = rows->bookmark();
    std::string there = rows->value(0).asText();
    rows->moveFirst();
    rows->setBookmark(mark);
    EXPECT_EQ(rows->value(0).asText(), there);
    EXPECT_EQ(errorOf([&] { rows->setBookmark("x"); }), static_cast<int>(ErrorCode::InvalidBookmark));
    rows->findFirst("State = 'Texas'");
    ASSERT_FALSE(rows->noMatch());
    EXPECT_EQ(rows->value(0).asText(), "TX");
}

TEST(ParadoxRead, ReadOnlyReasonsNameTheVersion)
{
    struct Case {
        const char* folder;
        const char* table;
        const char* says;
    } cases[] = {
        {"db", "CUSTOMER", "Paradox 7.x table (file version 0x0C)"},
        {"areas", "ZIPCODES", "Paradox 4.x table (file version 0x09)"},
        {"fields", "bcd", "Paradox 5.x table (file version 0x0B)"},
    };
    for (const auto& c : cases) {
        auto o = openDir((sampleDir() / c.folder).string() + "/");
        auto rows = o.db->openRows(c.table);
        EXPECT_TRUE(rows->readOnly());
        EXPECT_NE(rows->readOnlyReason().find(c.says), std::string::npos) << rows->readOnlyReason();
        rows->moveFirst();
        EXPECT_EQ(errorOf([&] { rows->edit(); rows->update(); }), static_cast<int>(ErrorCode::ReadOnly)) << c.table;
    }
}

// Protects a table (and its blob file) with pxlib's cipher (in px_judge), as Paradox does.
void protectWithPxlib(const fs::path& table, const std::string& password, const fs::path& blobs = {})
{
    std::string cmd = std::string(PX_JUDGE) + " protect '" + table.string() + "' '" + password + "'";
    if (!blobs.empty()) cmd += " '" + blobs.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

TEST(ParadoxRead, ProtectedTablesReadWithTheirPassword)
{
    TempDir d;
    copySamples("areas", d.path());
    // Before protecting: what pxlib and Orvane read.
    const auto plain = canonicalRows(*openDir(d.name()).db->openRows("STATES"), {1, 1, 1, 1});
    protectWithPxlib(d.path() / "STATES.DB", "Sesame 9");
    JudgedTable j = judgeTable((d.path() / "STATES.DB").string(), {}, 437);
    ASSERT_TRUE(j.error.empty()) << j.error;
    ASSERT_EQ(j.records, plain) << "pxlib deciphers the table as it was";

    // The password from the connect string or from korrib.ini.
    for (const auto& [ini, connect] : {std::pair<std::string, std::string>{"", "Paradox 3.X;PWD=Sesame 9"},
                                       {"", "Paradox 3.X;PWD={Sesame 9};"},
                                       {"[Paradox]\nPassword=Sesame 9\n", "Paradox 3.X;"}}) {
        SCOPED_TRACE(connect + " " + ini);
        auto o = openDir(d.name(), ini, false, connect);
        auto rows = o.db->openRows("STATES");
        EXPECT_EQ(canonicalRows(*rows, {1, 1, 1, 1}), plain);
        EXPECT_NE(rows->readOnlyReason().find("protected by a password"), std::string::npos) << rows->readOnlyReason();
        EXPECT_EQ(rows->readOnlyReason().find("Sesame"), std::string::npos);
        rows->moveFirst();
        EXPECT_EQ(errorOf([&] { rows->edit(); rows->update(); }), static_cast<int>(ErrorCode::ReadOnly));
    }
    // No password, a wrong one: a clear error that names neither.
    for (const std::string connect : {"Paradox 3.X;", "Paradox 3.X;PWD=sesame 9"}) {
        SCOPED_TRACE(connect);
        auto o = openDir(d.name(), {}, false, connect);
        try {
            o.db->openRows("STATES");
            ADD_FAILURE() << "a protected table opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Encrypted);
            EXPECT_NE(e.text().find("password"), std::string::npos) << e.text();
            EXPECT_EQ(e.text().find("esame"), std::string::npos) << e.text();
        }
    }
}

TEST(ParadoxRead, ProtectedTablesReadTheirBlobsToo)
{
    TempDir d;
    copySamples("fields", d.path());
    const std::vector<int> types{0x16, 0x0C};  // memo.db: a counter and a memo
    ASSERT_EQ(openDir(d.name()).db->fields("memo").size(), types.size());
    const auto plain = canonicalRows(*openDir(d.name()).db->openRows("memo"), types);
    protectWithPxlib(d.path() / "memo.db", "m3mo", d.path() / "memo.mb");
    auto o = openDir(d.name(), {}, false, "Paradox 3.X;PWD=m3mo");
    EXPECT_EQ(canonicalRows(*o.db->openRows("memo"), types), plain);
}

// STATES.DB: header of 221 bytes, two blocks of 1 KiB (24 and 29 records).
TEST(ParadoxRead, DamagedTablesOpenReadOnlyWithWhatCanBeRead)
{
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::size_t records;  // what is still shown
        const char* says;
    } cases[] = {
        {"cut inside block 2", [](Bytes& b) { b.resize(221 + 1024 + 100); }, 24 + 4, "cut short"},
        {"block 2 leads back to 1", [](Bytes& b) { b[221 + 1024] = 1; }, 53, "returns to block 1"},
        {"block 1 leads past the end", [](Bytes& b) { b[221] = 9; }, 24, "past the end"},
        {"header counts too many", [](Bytes& b) { b[6] = 60; }, 53, "counts 60 records"},
        {"block claims too many records", [](Bytes& b) { b[221 + 4] = 0xFF; b[221 + 5] = 0x7F; }, 46 + 29, "more records than fit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        copySamples("areas", d.path());
        auto b = readBytes(d.path() / "STATES.DB");
        c.damage(b);
        writeBytes(d.path() / "STATES.DB", b);
        auto before = readBytes(d.path() / "STATES.DB");
        auto o = openDir(d.name());
        auto rows = o.db->openRows("STATES");
        EXPECT_TRUE(rows->readOnly());
        EXPECT_NE(rows->readOnlyReason().find(c.says), std::string::npos) << rows->readOnlyReason();
        std::size_t n = 0;
        rows->forEachRecord([&](const Record&) { return ++n, true; });
        EXPECT_EQ(n, c.records);
        std::size_t moved = 0;
        for (rows->moveFirst(); !rows->atEnd(); rows->moveNext()) ++moved;
        EXPECT_EQ(moved, c.records);
        EXPECT_EQ(readBytes(d.path() / "STATES.DB"), before);
    }
    // A header cut short does not open at all, and says so.
    TempDir d;
    copySamples("areas", d.path());
    auto b = readBytes(d.path() / "STATES.DB");
    b.resize(150);
    writeBytes(d.path() / "STATES.DB", b);
    auto o = openDir(d.name());
    EXPECT_EQ(errorOf([&] { o.db->openRows("STATES"); }), static_cast<int>(ErrorCode::DatabaseDamaged));
}

} // namespace
} // namespace paradox_test
