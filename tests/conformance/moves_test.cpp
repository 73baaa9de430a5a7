// Moves, position flags and bookmarks, over every driver: the same records
// forwards and backwards, 3021 past either end, First and Last on an empty
// row set, bookmarks out of order, and the scan export uses.
#include <algorithm>
#include <cctype>

#include "suite_support.h"

namespace conformance {
namespace {

using Moves = Contract;

TEST_P(Moves, ForwardsAndBackwardsReadTheRecordsAndStopAtTheEnds)
{
    auto r = rows();
    ASSERT_TRUE(r->hasCurrent()) << "a row set opens on its first record";
    auto want = expected();
    EXPECT_EQ(currentRecord(*r), want.front());
    EXPECT_EQ(walk(*r), want);
    EXPECT_TRUE(r->atEnd());
    EXPECT_FALSE(r->atStart());
    EXPECT_EQ(codeOf([&] { r->value(0); }), ErrorCode::NoCurrentRecord);
    EXPECT_EQ(codeOf([&] { r->bookmark(); }), ErrorCode::NoCurrentRecord);
    EXPECT_EQ(codeOf([&] { r->moveNext(); }), ErrorCode::NoCurrentRecord);
    r->movePrevious();  // from past the end: the last record
    EXPECT_EQ(currentRecord(*r), want.back());

    auto back = want;
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(walk(*r, true), back);
    EXPECT_TRUE(r->atStart());
    EXPECT_EQ(codeOf([&] { r->movePrevious(); }), ErrorCode::NoCurrentRecord);
    r->moveNext();  // from before the start: the first record
    EXPECT_EQ(currentRecord(*r), want.front());

    r->moveLast();
    r->requery();
    EXPECT_EQ(currentRecord(*r), want.front());
}

TEST_P(Moves, AnEmptyRowSetHasBothFlagsAndNoRecord)
{
    ASSERT_FALSE(table.emptyTable.empty()) << "the fixture names no empty table";
    auto r = rows(table.emptyTable);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(r->atStart() && r->atEnd());
        EXPECT_FALSE(r->hasCurrent());
        EXPECT_EQ(codeOf([&] { r->value(0); }), ErrorCode::NoCurrentRecord);
        EXPECT_EQ(codeOf([&] { r->moveNext(); }), ErrorCode::NoCurrentRecord);
        EXPECT_EQ(codeOf([&] { r->movePrevious(); }), ErrorCode::NoCurrentRecord);
        EXPECT_EQ(codeOf([&] { r->deleteCurrent(); }), r->readOnly() ? ErrorCode::ReadOnly : ErrorCode::NoCurrentRecord);
        // First and Last are no error.
        r->moveFirst();
        r->moveLast();
    }
    std::size_t visited = 0;
    r->forEachRecord([&](const Record&) { return ++visited, true; });
    EXPECT_EQ(visited, 0u);
}

TEST_P(Moves, BookmarksLeadBackToTheirRecordsInAnyOrder)
{
    auto r = rows();
    std::vector<std::string> marks;
    for (r->moveFirst(); !r->atEnd(); r->moveNext()) marks.push_back(r->bookmark());
    ASSERT_EQ(marks.size(), table.records.size());
    auto want = expected();
    std::vector<std::size_t> order;
    for (std::size_t i = marks.size(); i-- > 0;) order.push_back(i);
    std::rotate(order.begin(), order.begin() + static_cast<long>(order.size() / 2), order.end());
    for (std::size_t i : order) {
        r->setBookmark(marks[i]);
        EXPECT_EQ(currentRecord(*r), want[i]) << i;
        EXPECT_EQ(r->bookmark(), marks[i]);
        if (i + 1 < marks.size()) {
            r->moveNext();  // moving on continues from the bookmark's record
            EXPECT_EQ(currentRecord(*r), want[i + 1]) << i;
            r->setBookmark(marks[i]);
        }
        if (i > 0) {
            r->movePrevious();
            EXPECT_EQ(currentRecord(*r), want[i - 1]) << i;
        }
    }
    // A bookmark of another row set on the same table works too.
    auto other = rows();
    other->setBookmark(marks.back());
    EXPECT_EQ(currentRecord(*other), want.back());

    r->setBookmark(marks[0]);
    for (const auto& bad : can.malformedBookmarks)
        EXPECT_EQ(codeOf([&] { r->setBookmark(bad); }), ErrorCode::InvalidBookmark) << "'" << bad << "'";
    EXPECT_EQ(codeOf([&] { r->setBookmark(can.absentBookmark); }), ErrorCode::RecordDeleted) << can.absentBookmark;
    EXPECT_EQ(currentRecord(*r), want[0]) << "a refused bookmark keeps the position";
}

// Export's scan: every record once, in row-set order, stopping when asked,
// and the position and the edit buffer stay as they were.
TEST_P(Moves, ForEachRecordVisitsEveryRecordInOrderAndMovesNothing)
{
    auto r = rows();
    std::vector<std::string> marks;
    for (r->moveFirst(); !r->atEnd(); r->moveNext()) marks.push_back(r->bookmark());
    r->setBookmark(marks.back());
    std::vector<std::string> keys, values;
    r->forEachRecord([&](const Record& rec) {
        keys.push_back(rec.key);
        values.push_back(recordText(rec.values));
        return true;
    });
    EXPECT_EQ(keys, marks);
    EXPECT_EQ(values, expected());
    EXPECT_EQ(r->bookmark(), marks.back());

    std::size_t visited = 0;
    r->forEachRecord([&](const Record&) { return ++visited < 2; });
    EXPECT_EQ(visited, std::min<std::size_t>(2, marks.size()));
}

// Moves by many records, to a position and reads of a run land where as
// many single moves would, for every distance and from either end.
TEST_P(Moves, MovesByManyRecordsAndRunsMatchSingleMoves)
{
    auto r = rows();
    const auto want = expected();
    const auto n = static_cast<std::int64_t>(want.size());
    ASSERT_GE(n, 2) << "the fixture's table is too short to skip records in";
    for (std::int64_t p = -1; p <= n + 1; ++p) {
        EXPECT_EQ(r->moveToPosition(p), p >= 0 && p < n) << p;
        if (p >= 0 && p < n) EXPECT_EQ(currentRecord(*r), want[static_cast<std::size_t>(p)]) << p;
        else EXPECT_TRUE(p < 0 ? r->atStart() : r->atEnd()) << p;
    }
    for (std::int64_t d = 1; d <= n; ++d) {
        r->moveFirst();
        EXPECT_EQ(r->moveBy(d), d < n) << d;
        if (d < n) EXPECT_EQ(currentRecord(*r), want[static_cast<std::size_t>(d)]) << d;
        else EXPECT_TRUE(r->atEnd() && !r->atStart()) << d;
        r->moveLast();
        EXPECT_EQ(r->moveBy(-d), d < n) << -d;
        if (d < n) EXPECT_EQ(currentRecord(*r), want[static_cast<std::size_t>(n - 1 - d)]) << -d;
        else EXPECT_TRUE(r->atStart() && !r->atEnd()) << -d;
    }
    // From past either end a move counts from there; away from the records it fails as Next does.
    r->moveToPosition(n);
    EXPECT_EQ(codeOf([&] { r->moveBy(1); }), ErrorCode::NoCurrentRecord);
    EXPECT_TRUE(r->moveBy(-2));
    EXPECT_EQ(currentRecord(*r), want[static_cast<std::size_t>(n - 2)]);
    r->moveToPosition(-1);
    EXPECT_EQ(codeOf([&] { r->moveBy(-1); }), ErrorCode::NoCurrentRecord);
    EXPECT_TRUE(r->moveBy(2));
    EXPECT_EQ(currentRecord(*r), want[1]);
    EXPECT_TRUE(r->moveBy(0));
    EXPECT_EQ(currentRecord(*r), want[1]);

    for (std::int64_t start = 0; start < n; ++start) {
        r->moveToPosition(start);
        std::vector<std::string> run, marks;
        for (const Record& rec : r->readRows(3)) {
            run.push_back(recordText(rec.values, r->fields()));
            marks.push_back(rec.key);
        }
        const auto end = std::min(start + 3, n);
        EXPECT_EQ(run, std::vector<std::string>(want.begin() + start, want.begin() + end)) << start;
        EXPECT_EQ(currentRecord(*r), want[static_cast<std::size_t>(end - 1)]) << "the last read is current";
        EXPECT_EQ(r->bookmark(), marks.back());
    }
    r->moveToPosition(n);
    EXPECT_TRUE(r->readRows(3).empty()) << "past the end there is nothing to read";
}

// The last run: the end of the records in order, however many are asked
// for, with its first record current, so that moves go on from there.
TEST_P(Moves, TheLastRunReadsTheEndInOrderAndMakesItsFirstCurrent)
{
    auto r = rows();
    const auto want = expected();
    const auto n = want.size();
    for (std::size_t count = 1; count <= n + 2; ++count) {
        r->moveFirst();
        std::vector<std::string> run, marks;
        for (const Record& rec : r->readLastRows(count)) {
            run.push_back(recordText(rec.values, r->fields()));
            marks.push_back(rec.key);
        }
        const std::size_t start = n - std::min(count, n);
        EXPECT_EQ(run, std::vector<std::string>(want.begin() + static_cast<long>(start), want.end())) << count;
        ASSERT_FALSE(marks.empty()) << count;
        EXPECT_EQ(r->bookmark(), marks.front()) << "the first read is current";
        if (start + 1 < n) {
            r->moveNext();
            EXPECT_EQ(currentRecord(*r), want[start + 1]) << count;
        }
        if (start > 0) {
            r->moveBy(start + 1 < n ? -2 : -1);
            EXPECT_EQ(currentRecord(*r), want[start - 1]) << count;
        }
    }
    r->moveFirst();
    EXPECT_TRUE(r->readLastRows(0).empty());
    EXPECT_EQ(currentRecord(*r), want.front()) << "reading none moves nothing";

    ASSERT_FALSE(table.emptyTable.empty()) << "the fixture names no empty table";
    auto none = rows(table.emptyTable);
    EXPECT_TRUE(none->readLastRows(3).empty());
    EXPECT_TRUE(none->atStart() && none->atEnd() && !none->hasCurrent());
}

TEST_P(Moves, FieldsAreFoundWithoutRegardToCaseAndCheckedByNumber)
{
    auto r = rows();
    const auto& fields = r->fields();
    ASSERT_EQ(fields.size(), table.records.front().size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string upper = fields[i].name, lower = fields[i].name;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(r->fieldIndex(upper), static_cast<int>(i));
        EXPECT_EQ(r->fieldIndex(lower), static_cast<int>(i));
    }
    EXPECT_EQ(r->fieldIndex("NoSuchField"), -1);
    EXPECT_EQ(codeOf([&] { r->value(-1); }), ErrorCode::FieldNotFound);
    EXPECT_EQ(codeOf([&] { r->value(static_cast<int>(fields.size())); }), ErrorCode::FieldNotFound);
}

// The database's side of the row set: a missing table is named, table names
// match without regard to case, and a row set outlives its database.
TEST_P(Moves, RowSetsOutliveTheirDatabaseAndMissingTablesAreNamed)
{
    std::string text;
    EXPECT_EQ(codeOf([&] { db->openRows("NoSuchTable"); }, &text), ErrorCode::TableNotFound);
    EXPECT_NE(text.find("NoSuchTable"), std::string::npos) << text;
    EXPECT_EQ(codeOf([&] { db->fields("NoSuchTable"); }), ErrorCode::TableNotFound);
    std::string upper = table.name;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(db->fields(upper).size(), table.records.front().size());
    EXPECT_EQ(walk(*db->openRows(upper)), expected());

    auto r = rows();
    auto want = expected();
    db->close();
    db->close();  // twice is harmless
    EXPECT_EQ(codeOf([&] { db->tables(); }), ErrorCode::DatabaseClosed);
    EXPECT_EQ(codeOf([&] { db->openRows(table.name); }), ErrorCode::DatabaseClosed);
    EXPECT_EQ(walk(*r), want);
    if (!can.writable) return;
    std::vector<Value> late(r->fields().size());
    late[0] = Value::integer(99);
    add(*r, late);
    EXPECT_EQ(walk(*r).size(), want.size() + 1) << "a row set still writes once its database is closed";
}

CONFORMANCE_SUITE(Moves, [](const Capabilities&) { return true; });

} // namespace
} // namespace conformance
