// Damaged, truncated and hostile Access files: each gives an error with a
// clear text, never a crash or a hang of Orvane, even where mdbtools itself
// crashes or loops on the file (it runs in the reader process). Also the
// password-protected Jet4 files, which are readable. Each runs with the
// reader started as the helper program and as a fork of this process.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/jet/reader/reader_server.h"
#include "engine/jet/reader_client.h"
#include "engine/value_text.h"
#include "jet_test_support.h"

using namespace orvane::engine;
using namespace jettest;

namespace {

const char* jet3File = "testV1997.mdb";
const char* jet4File = "test2V2000.mdb";

std::vector<char> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::vector<char>& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Opens the file and reads every table's structure and records, moving every
// way. Returns the code of the first error (None when all of it worked).
ErrorCode readEverything(Engine& engine, const std::string& path)
{
    try {
        auto db = engine.open(path);
        for (const auto& t : db->tables()) {
            try {
                db->fields(t.name);
                db->indexes(t.name);
                auto rows = db->openRows(t.name);
                for (int n = 0; !rows->atEnd() && n < 2000; ++n) {
                    for (std::size_t i = 0; i < rows->fields().size(); ++i) toText(rows->value(static_cast<int>(i)));
                    rows->moveNext();
                }
                rows->moveLast();
                if (rows->hasCurrent()) rows->setBookmark(rows->bookmark());
                if (!rows->atStart()) rows->movePrevious();
            } catch (const Error& e) {
                if (e.code() == ErrorCode::DatabaseDamaged) return e.code();
                EXPECT_FALSE(e.text().empty());
            }
        }
    } catch (const Error& e) {
        EXPECT_FALSE(e.text().empty());
        return e.code();
    }
    return ErrorCode::None;
}

// true: readers are forks of this process.
class JetDamage : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam()) jet::ReaderClient::useLinkedReader(&jet::serveInThisProcess);
        jet3_ = fixture(jet3File);
        jet4_ = fixture(jet4File);
        if (jet3_.empty() || jet4_.empty()) FAIL() << "a sample file is missing from tests/data/access";
        // A reader stuck in the library is given up on quickly here.
        engine_.settings().set("Jet", "ReaderTimeout", "3");
    }
    void TearDown() override { jet::ReaderClient::useLinkedReader(nullptr); }
    Engine engine_;
    TempDir dir_;
    std::string jet3_, jet4_;
};

TEST_P(JetDamage, TruncatedAndGarbageFilesGiveClearErrors)
{
    auto original = readAll(jet4_);
    std::vector<char> garbage(8192);
    std::mt19937 random(7);
    for (auto& c : garbage) c = static_cast<char>(random());
    const char sig[] = "\0\1\0\0Standard Jet DB";
    std::copy(sig, sig + sizeof sig, garbage.begin());
    struct Case {
        const char* name;
        std::vector<char> bytes;
        std::set<ErrorCode> expected;
        bool alsoRows = false;  // fails fast, so openRows is checked too
    };
    const std::vector<Case> cases{
        {"empty", {}, {ErrorCode::NotADatabase}},
        {"signature only", std::vector<char>(original.begin(), original.begin() + 100), {ErrorCode::DatabaseDamaged}, true},
        {"header page only", std::vector<char>(original.begin(), original.begin() + 4096), {ErrorCode::DatabaseDamaged},
         true},
        {"signature and noise", garbage, {ErrorCode::DatabaseDamaged}},
        {"half the file", std::vector<char>(original.begin(), original.begin() + static_cast<long>(original.size() / 2)),
         {ErrorCode::None, ErrorCode::DatabaseDamaged}},
    };
    for (const auto& c : cases) {
        std::string path = dir_.file("case.mdb");
        writeAll(path, c.bytes);
        EXPECT_EQ(c.expected.count(readEverything(engine_, path)), 1u) << c.name;
        // openRows takes the Open's answer together with the cursor's; a
        // file that does not open must still fail with the Open's error.
        auto failure = [](auto&& f) {
            try {
                f();
            } catch (const Error& e) {
                return std::to_string(static_cast<int>(e.code())) + " " + e.text();
            }
            return std::string();
        };
        if (!c.alsoRows) continue;
        std::string openFailure = failure([&] { engine_.open(path); });
        if (!openFailure.empty()) {
            EXPECT_EQ(failure([&] { engine_.openRows(path, "", "Table1"); }), openFailure) << c.name;
        }
    }
}

TEST_P(JetDamage, APropertyBlockThatWouldLoopTheLibraryIsFoundFirst)
{
    // One byte of a property block set to zero would send mdbtools' catalogue
    // reader into a loop that does not end; the reader checks the blocks
    // first and says what is damaged at once, not when its time runs out.
    auto bytes = readAll(jet3_);
    ASSERT_GT(bytes.size(), 93094u);
    bytes[93094] = 0;
    std::string path = dir_.file("loops.mdb");
    writeAll(path, bytes);
    try {
        engine_.open(path);
        FAIL() << "a file the reader cannot finish opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DatabaseDamaged);
        EXPECT_NE(e.text().find("properties in its table catalogue"), std::string::npos) << e.text();
    }
    // The engine goes on working afterwards.
    EXPECT_FALSE(engine_.open(jet3_)->tables().empty());
}

// Truncated and bit-flipped copies of the Jet3 and Jet4 samples end in an answer or a
// clear error of their own, not in the reader's time limit (set to two
// seconds here), which stays only as the last line of defence.
TEST_P(JetDamage, DamagedCopiesGiveTheirErrorBeforeTheTimeLimit)
{
    engine_.settings().set("Jet", "ReaderTimeout", "2");
    for (const std::string& sample : {jet3_, jet4_}) {
        auto original = readAll(sample);
        ASSERT_FALSE(original.empty()) << sample;
        std::vector<std::pair<std::string, std::vector<char>>> copies;
        for (double part : {0.2, 0.5, 0.8})
            copies.push_back({"cut to " + std::to_string(part),
                              std::vector<char>(original.begin(), original.begin() + static_cast<long>(original.size() * part))});
        if (sample == jet3_) {
            auto looping = original;
            looping[93094] = 0;  // a property length of 0
            copies.push_back({"property length 0", looping});
        }
        std::mt19937 random(3);
        for (int n = 0; n < 16; ++n) {
            auto bytes = original;
            std::uniform_int_distribution<std::size_t> where(0, bytes.size() - 1);
            for (int i = 0; i < 1 + n; ++i) bytes[where(random)] ^= static_cast<char>(1 << (random() % 8));
            copies.push_back({"flipped " + std::to_string(n), bytes});
        }
        for (const auto& [what, bytes] : copies) {
            std::string path = dir_.file("damaged.mdb");
            writeAll(path, bytes);
            try {
                readEverything(engine_, path);
                auto db = engine_.open(path);
                for (const auto& t : db->tables()) db->openRows(t.name)->forEachRecord([](const Record&) { return true; });
            } catch (const Error& e) {
                EXPECT_EQ(e.text().find("took too long"), std::string::npos) << sample << ", " << what << ": " << e.text();
            }
        }
    }
}

void put32(std::vector<char>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>(value >> (8 * i));
}

// Page chains that loop or leave the file, and counts larger than the file
// can hold, each written into the Jet3 sample (2048-byte pages): mdbtools
// would follow them until the time limit, the reader says what is damaged at
// once. Page 2 holds MSysObjects' definition, pages 34 and 44 the two-page
// definition of a table of 89 fields, page 29 a one-page definition, page
// 12 the usage maps of three system tables; the catalogue's first property
// list is on page 57, row 0.
TEST_P(JetDamage, LoopingChainsAndImpossibleCountsAreFoundFirst)
{
    const std::size_t page = 2048;
    struct Case {
        const char* name;
        std::function<void(std::vector<char>&)> damage;
        const char* text;
    };
    const std::vector<Case> cases{
        {"catalogue definition points at itself", [&](auto& b) { put32(b, 2 * page + 4, 2); }, "go round in a loop"},
        {"second definition page points back", [&](auto& b) { put32(b, 44 * page + 4, 34); }, "go round in a loop"},
        {"definition goes past the end", [&](auto& b) { put32(b, 44 * page + 4, 0xffffff); }, "outside the file"},
        {"record count", [&](auto& b) { put32(b, 29 * page + 12, 0x7fffffff); }, "more records than the file"},
        {"field count", [&](auto& b) { b[29 * page + 25] = b[29 * page + 26] = '\xff'; }, "more fields or indexes"},
        {"index count", [&](auto& b) { put32(b, 29 * page + 27, 0x10000000); }, "more fields or indexes"},
        {"real index count", [&](auto& b) { put32(b, 29 * page + 31, 0x01000000); }, "more fields or indexes"},
        {"data page map outside the file",
         [&](auto& b) {
             b[63355] = 1;  // page 29's usage map (page 30, row 0): a list of map pages
             put32(b, 63356, 0xffffff);
         },
         "map of data pages is cut short or names a page outside the file"},
        {"zeroed page of usage maps",  // page 12: the maps of the tables on pages 3 to 5
         [&](auto& b) { std::fill(b.begin() + 12 * page, b.begin() + 13 * page, '\0'); }, "map of data pages is cut short"},
        {"property list chained to itself",
         [&](auto& b) {
             b[37592 + 3] = 0;                      // its header: stored in a chain of parts
             put32(b, 57 * page + 1692, 57 << 8);  // the part's next part: itself
         },
         "go round in a loop"},
    };
    auto original = readAll(jet3_);
    ASSERT_EQ(original.size(), 58 * page);
    for (const auto& c : cases) {
        auto bytes = original;
        c.damage(bytes);
        std::string path = dir_.file("chain.mdb");
        writeAll(path, bytes);
        std::string damaged;
        try {
            auto db = engine_.open(path);
            for (const auto& t : db->tables()) {
                try {
                    db->fields(t.name);
                    db->indexes(t.name);
                    db->openRows(t.name)->forEachRecord([](const Record&) { return true; });
                } catch (const Error& e) {
                    if (e.code() == ErrorCode::DatabaseDamaged) damaged += e.text() + "\n";
                }
            }
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::DatabaseDamaged) << c.name << ": " << e.text();
            damaged += e.text();
        }
        EXPECT_NE(damaged.find(c.text), std::string::npos) << c.name << ": " << damaged;
        EXPECT_EQ(damaged.find("took too long"), std::string::npos) << c.name << ": " << damaged;
    }
}

TEST_P(JetDamage, RandomCorruptionNeverBringsOrvaneDown)
{
    for (const std::string& source : {jet3_, jet4_}) {
        auto original = readAll(source);
        for (unsigned seed = 1; seed <= 12; ++seed) {
            std::mt19937 random(seed);
            auto bytes = original;
            std::uniform_int_distribution<std::size_t> where(0, bytes.size() - 1);
            for (int i = 0; i < 30; ++i) bytes[where(random)] = static_cast<char>(random());
            std::string path = dir_.file("corrupt.mdb");
            writeAll(path, bytes);
            readEverything(engine_, path);  // any outcome but a crash of this process
        }
    }
    SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(ReaderStart, JetDamage, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Forked" : "Program"; });

TEST(JetPassword, PasswordProtectedJet4FilesReadLikeTheirTwin)
{
    std::string with = fixture("V2003_with-password.mdb");
    std::string without = fixture("V2003_no-password.mdb");
    if (with.empty() || without.empty()) FAIL() << "a sample file is missing from tests/data/access";
    Engine engine;
    auto a = engine.open(with);
    auto b = engine.open(without);
    auto dump = [](Database& db) {
        std::string out;
        for (const auto& t : db.tables()) {
            if (t.system) continue;
            out += t.name + ":";
            auto rows = db.openRows(t.name);
            for (; !rows->atEnd(); rows->moveNext())
                for (std::size_t i = 0; i < rows->fields().size(); ++i) out += toText(rows->value(static_cast<int>(i))) + ",";
        }
        return out;
    };
    EXPECT_EQ(dump(*a), dump(*b));
    EXPECT_FALSE(dump(*a).empty());
}

} // namespace
