// Row sets and routing of the Jet driver, on the Access sample files: moves
// and bookmarks across the reader's batches, the scan's windows, header
// recognition and repair. The row-set contract itself (bookmark forms, Find,
// values, read-only errors) is tested in tests/conformance.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/jet/jet_driver.h"
#include "engine/value_text.h"
#include "jet_test_support.h"

using namespace orvane::engine;
using namespace jettest;

namespace {

// 512 records: more than one batch of the reader, so moves cross batches.
const char* bigFile = "compIndexTestV2000.mdb";
const char* typesFile = "testV1997.mdb";

std::string keyOf(RowSet& rows)
{
    std::string k;
    for (std::size_t i = 0; i < rows.fields().size(); ++i) k += toText(rows.value(static_cast<int>(i))) + "|";
    return k;
}

template <class F>
ErrorCode codeOf(F&& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.code();
    }
    return ErrorCode::None;
}

template <class F>
std::string textOf(F&& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.text();
    }
    return {};
}

class JetRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = fixture(bigFile);
        if (path_.empty()) FAIL() << "a sample file is missing from tests/data/access";
    }
    Engine engine_;
    std::string path_;
};

TEST(JetHeader, RecognisedBySignatureNotByName)
{
    auto make = [](std::string_view sig, std::uint8_t first = 0) {
        std::vector<std::uint8_t> h(100, 0);
        h[0] = first;
        h[1] = 1;
        std::copy(sig.begin(), sig.end(), h.begin() + 4);
        return h;
    };
    struct Case {
        std::vector<std::uint8_t> header;
        bool jet;
    };
    auto shortHeader = make("Standard Jet DB");
    shortHeader.resize(12);
    const std::array cases{
        Case{make("Standard Jet DB"), true},
        Case{make("Standard ACE DB"), true},
        Case{make("Standard Jet DB", 1), false},  // not a header page
        Case{make("Standard Jet DX"), false},
        Case{make("Standard Jet DBX"), false},    // no terminating zero
        Case{shortHeader, false},
        Case{{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(jet::isJetHeader(c.header), c.jet);

    // A Jet file under another name still opens; an SQLite-looking name
    // with a Jet header is the Jet driver's.
    std::string src = fixture(typesFile);
    if (src.empty()) FAIL() << "a sample file is missing from tests/data/access";
    TempDir dir;
    std::string renamed = dir.file("renamed.db");
    std::filesystem::copy_file(src, renamed);
    Engine engine;
    auto db = engine.open(renamed);
    EXPECT_TRUE(db->readOnly());
    EXPECT_FALSE(db->tables().empty());
}

TEST_F(JetRows, ForwardAndBackwardAgreeAcrossBatches)
{
    auto rows = engine_.openRows(path_, "", "Table1");
    std::vector<std::string> forward, marks;
    for (; !rows->atEnd(); rows->moveNext()) {
        forward.push_back(keyOf(*rows));
        marks.push_back(rows->bookmark());
    }
    ASSERT_GT(forward.size(), 300u);
    EXPECT_EQ(codeOf([&] { rows->moveNext(); }), ErrorCode::NoCurrentRecord);

    std::vector<std::string> backward;
    for (rows->moveLast(); !rows->atStart(); rows->movePrevious()) backward.push_back(keyOf(*rows));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
    EXPECT_EQ(codeOf([&] { rows->movePrevious(); }), ErrorCode::NoCurrentRecord);

    // Previous from past the end lands on the last record; Next from
    // before the start on the first.
    rows->moveLast();
    rows->moveNext();
    EXPECT_TRUE(rows->atEnd());
    rows->movePrevious();
    EXPECT_EQ(keyOf(*rows), forward.back());
    rows->moveFirst();
    rows->movePrevious();
    rows->moveNext();
    EXPECT_EQ(keyOf(*rows), forward.front());

    // Bookmarks from every part of the table, visited out of order, lead
    // back to their records, and moving on from there continues in order.
    for (std::size_t i : {std::size_t(400), std::size_t(3), forward.size() - 1, std::size_t(255), std::size_t(256)}) {
        rows->setBookmark(marks[i]);
        EXPECT_EQ(keyOf(*rows), forward[i]) << i;
        if (i + 1 < forward.size()) {
            rows->moveNext();
            EXPECT_EQ(keyOf(*rows), forward[i + 1]) << i;
        }
        rows->setBookmark(marks[i]);
        if (i > 0) {
            rows->movePrevious();
            EXPECT_EQ(keyOf(*rows), forward[i - 1]) << i;
        }
    }
}

// Export's scan reuses the first window and reads on in large batches; it
// must visit every record once in order wherever the row set stands, also
// when the visitor moves the row set or stops early.
TEST_F(JetRows, ScanVisitsEveryRecordOnceInOrder)
{
    auto rows = engine_.openRows(path_, "", "Table1");
    std::vector<std::string> marks;
    for (; !rows->atEnd(); rows->moveNext()) marks.push_back(rows->bookmark());
    ASSERT_GT(marks.size(), 300u);

    struct Case {
        const char* name;
        std::size_t stopAfter;  // 0: never
        bool moveInside;        // the visitor moves the row set on record 10
        bool startAtLast;       // the window does not hold the first records
    };
    const std::array cases{
        Case{"fresh", 0, false, false},
        Case{"after moving last", 0, false, true},
        Case{"visitor moves", 0, true, false},
        Case{"stops past the first window", 300, false, false},
    };
    for (const auto& c : cases) {
        auto scan = engine_.openRows(path_, "", "Table1");
        if (c.startAtLast) scan->moveLast();
        std::vector<std::string> seen;
        scan->forEachRecord([&](const Record& r) {
            seen.push_back(r.key);
            if (c.moveInside && seen.size() == 10) scan->moveLast();
            return c.stopAfter == 0 || seen.size() < c.stopAfter;
        });
        std::vector<std::string> want(marks.begin(), c.stopAfter ? marks.begin() + c.stopAfter : marks.end());
        EXPECT_EQ(seen, want) << c.name;
    }

    // A table within one window ends without a further request, and a
    // second scan of the same row set sees the same records.
    auto small = engine_.openRows(fixture(typesFile), "", "Table1");
    std::size_t first = 0, second = 0;
    small->forEachRecord([&](const Record&) { return ++first, true; });
    small->forEachRecord([&](const Record&) { return ++second, true; });
    EXPECT_GT(first, 0u);
    EXPECT_EQ(first, second);
}

// The read-only errors of every change are the conformance suite's; what
// stays here is that an Access file held open is not handed to repair.
TEST_F(JetRows, AnOpenFileIsNotRepaired)
{
    auto db = engine_.open(path_);
    ASSERT_TRUE(db->readOnly());
    EXPECT_EQ(codeOf([&] { engine_.repair(path_); }), ErrorCode::FileInUse);
}

TEST(JetRepair, RepairSaysItIsNotSupported)
{
    std::string src = fixture(typesFile);
    if (src.empty()) FAIL() << "a sample file is missing from tests/data/access";
    TempDir dir;
    std::string copy = dir.file("copy.mdb");
    std::filesystem::copy_file(src, copy);
    Engine engine;
    EXPECT_EQ(codeOf([&] { engine.repair(copy); }), ErrorCode::NotSupported);
    EXPECT_NE(textOf([&] { engine.repair(copy); }).find("Compact"), std::string::npos);
}

} // namespace
