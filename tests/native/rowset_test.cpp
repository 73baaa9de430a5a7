// Row sets on native tables: values through the row set and back through
// the sqlite3 shell, key order, tables made by other programs, append
// groups and locks. The row-set contract itself (moves, bookmarks, delete,
// counters, conflicts) is tested in tests/conformance.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/engine.h"
#include "engine/index_spec.h"
#include "engine/value_text.h"
#include "engine/value.h"
#include "native_test_support.h"

namespace orvane::engine::native::test {
namespace {

class NativeRows : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.path("r.mdb");
    std::unique_ptr<Database> db = newDatabase(path);

    void add(RowSet& rows, std::vector<Value> values)
    {
        rows.addNew();
        for (std::size_t i = 0; i < values.size(); ++i)
            if (!values[i].isNull()) rows.setValue(static_cast<int>(i), values[i]);
        rows.update();
    }
    // Field `f` of every record, forwards then backwards, as text.
    std::vector<std::string> walk(RowSet& rows, int f, bool backwards = false)
    {
        std::vector<std::string> out;
        if (backwards) {
            for (rows.moveLast(); !rows.atStart(); rows.movePrevious()) out.push_back(toTextOf(rows.value(f)));
        } else {
            for (rows.moveFirst(); !rows.atEnd(); rows.moveNext()) out.push_back(toTextOf(rows.value(f)));
        }
        return out;
    }
    static std::string toTextOf(const Value& v)
    {
        if (v.isNull()) return "null";
        if (v.kind() == Value::Kind::Integer) return std::to_string(v.asInteger());
        return v.asText();
    }
};

TEST_F(NativeRows, EveryTypeRoundTripsAndOtherToolsReadIt)
{
    db->createTable("All", {field("Flag", type::Boolean), field("B", type::Byte), field("I", type::Integer),
                            field("L", type::Long), field("C", type::Currency), field("S", type::Single),
                            field("D", type::Double), field("When", type::DateTime), field("Name", type::Text, 10),
                            field("Pic", type::Binary), field("Notes", type::Memo)});
    auto rows = db->openRows("All");
    EXPECT_TRUE(rows->atStart() && rows->atEnd());
    add(*rows, {Value::boolean(true), Value::integer(255), Value::integer(-32768), Value::integer(2147483647),
                Value::text("1234.5678"), Value::single(1.5f), Value::real(0.1), Value::text("2024-02-29 13:45:10"),
                Value::text("Zoë"), Value::bytes({0, 1, 255}), Value::text(std::string(1000, 'm'))});
    add(*rows, {});  // all null
    rows->moveFirst();
    EXPECT_TRUE(rows->value(0).asBoolean());
    EXPECT_EQ(rows->value(1).asInteger(), 255);
    EXPECT_EQ(rows->value(2).asInteger(), -32768);
    EXPECT_EQ(rows->value(3).asInteger(), 2147483647);
    EXPECT_EQ(rows->value(4).asCurrency().scaled, 12345678);
    EXPECT_EQ(rows->value(5).asSingle(), 1.5f);
    EXPECT_EQ(rows->value(6).asDouble(), 0.1);
    EXPECT_EQ(toText(rows->value(7)), "2024-02-29 13:45:10");
    EXPECT_EQ(rows->value(8).asText(), "Zoë");
    EXPECT_EQ(rows->value(9).asBytes(), (Bytes{0, 1, 255}));
    EXPECT_EQ(rows->value(10).asText().size(), 1000u);
    rows->moveNext();
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(rows->value(i).isNull()) << i;

    if (!haveShell()) return;
    EXPECT_EQ(shell(path, "SELECT Flag, B, I, L, C, S, D, \"When\", Name, hex(Pic), length(Notes) FROM \"All\" "
                          "WHERE rowid=1;"),
              "1|255|-32768|2147483647|1234.5678|1.5|0.1|2024-02-29 13:45:10|Zoë|0001FF|1000");
    EXPECT_EQ(shell(path, "SELECT typeof(C), typeof(\"When\") FROM \"All\" WHERE rowid=1;"), "real|text");
    // Values another tool writes are read back as the field's type.
    shell(path, "INSERT INTO \"All\" (Flag, C, \"When\", D) VALUES ('true', 42, 2460000.5, '2.5');");
    rows->moveLast();
    EXPECT_TRUE(rows->value(0).asBoolean());
    EXPECT_EQ(rows->value(4).asCurrency().scaled, 420000);
    EXPECT_EQ(toText(rows->value(7)), "2023-02-25");  // a Julian day number
    EXPECT_EQ(rows->value(6).asDouble(), 2.5);
}

TEST_F(NativeRows, ValuesAreCheckedAgainstTheFieldAndAFailedUpdateKeepsTheRecord)
{
    db->createTable("T", {field("B", type::Byte), field("Name", type::Text, 5), field("When", type::DateTime),
                          field("C", type::Currency), field("Flag", type::Boolean)});
    auto rows = db->openRows("T");
    add(*rows, {Value::integer(1), Value::text("abc")});
    rows->edit();
    EXPECT_ERROR(ErrorCode::NumericOverflow, rows->setValue(0, Value::integer(256)));
    EXPECT_ERROR(ErrorCode::TextTooLong, rows->setValue(1, Value::text("abcdef")));
    EXPECT_ERROR(ErrorCode::TypeConversion, rows->setValue(2, Value::text("not a date")));
    EXPECT_ERROR(ErrorCode::TypeConversion, rows->setValue(3, Value::text("12x")));
    EXPECT_ERROR(ErrorCode::TypeConversion, rows->setValue(4, Value::bytes({1})));
    // An amount too large for a REAL to keep its four decimals is refused, not rounded.
    rows->setValue(3, Value::currency(Currency{9223372036854775807LL}));
    rows->setValue(1, Value::text("xyz"));
    EXPECT_ERROR(ErrorCode::NumericOverflow, rows->update());
    EXPECT_EQ(rows->editMode(), EditMode::Editing);
    EXPECT_EQ(rows->value(1).asText(), "xyz");  // the entered values stay
    rows->cancelUpdate();
    EXPECT_EQ(rows->value(1).asText(), "abc");
    rows->requery();
    EXPECT_EQ(rows->value(1).asText(), "abc");
}

TEST_F(NativeRows, OrderFollowsPrimaryKeyElseInsertion)
{
    db->createTable("Plain", {field("Name", type::Text, 10)});
    db->createTable("Keyed", {field("Last", type::Text, 10), field("Born", type::Long)});
    db->addIndex("Keyed", IndexDef{"PK", parseIndexFields("+Last;-Born"), true, true});
    auto plain = db->openRows("Plain");
    auto keyed = db->openRows("Keyed");
    for (auto [last, born] : std::vector<std::pair<const char*, int>>{
             {"brown", 1970}, {"Adams", 1980}, {"Brown", 1990}, {"adams", 1960}, {"Cole", 1950}}) {
        add(*plain, {Value::text(last)});
        add(*keyed, {Value::text(last), Value::integer(born)});
    }
    EXPECT_EQ(walk(*plain, 0), (std::vector<std::string>{"brown", "Adams", "Brown", "adams", "Cole"}));
    std::vector<std::string> want{"1980", "1960", "1990", "1970", "1950"};  // names without case, then years down
    EXPECT_EQ(walk(*keyed, 1), want);
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(walk(*keyed, 1, true), want);
    // A duplicate primary key (same name in other case, same year) and a null key are refused.
    keyed->addNew();
    keyed->setValue(0, Value::text("COLE"));
    keyed->setValue(1, Value::integer(1950));
    try {
        keyed->update();
        ADD_FAILURE() << "a duplicate primary key was stored";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DuplicateValue);
        EXPECT_NE(e.text().find("'PK'"), std::string::npos) << e.text();
    }
    keyed->setValue(0, Value());
    EXPECT_ERROR(ErrorCode::NullInPrimaryKey, keyed->update());
}

TEST_F(NativeRows, SortedRowSetsFollowAFieldThenTheRowId)
{
    // A unique primary key on ID, so that ties in Name must be told apart
    // by the row id, not taken as the key's.
    db->createTable("People", {field("ID", type::Long), field("Name", type::Text, 10)});
    db->addIndex("People", IndexDef{"PK", parseIndexFields("+ID"), true, true});
    {
        auto rows = db->openRows("People");
        for (auto [id, name] : std::vector<std::pair<int, const char*>>{{1, "b"}, {2, nullptr}, {3, "A"}, {4, "B"}, {5, nullptr}, {6, "c"}})
            add(*rows, {Value::integer(id), name ? Value::text(name) : Value()});
    }
    Engine engine;
    auto check = [&](const std::string& when) {
        auto up = engine.openSortedRows(path, "", "People", "name", false);
        std::vector<std::string> want{"2", "5", "3", "1", "4", "6"};  // nulls first, names without case, ties by row id
        EXPECT_EQ(walk(*up, 0), want) << when;
        std::reverse(want.begin(), want.end());
        EXPECT_EQ(walk(*up, 0, true), want) << when;
        auto down = engine.openSortedRows(path, "", "People", "Name", true);
        want = {"6", "1", "4", "3", "2", "5"};
        EXPECT_EQ(walk(*down, 0), want) << when;
        std::reverse(want.begin(), want.end());
        EXPECT_EQ(walk(*down, 0, true), want) << when;
        // Moves by many records and runs cross the ties and the nulls (each
        // a part of the order of its own) as single moves do.
        std::reverse(want.begin(), want.end());
        for (std::int64_t d = 1; d <= 6; ++d) {
            down->moveFirst();
            EXPECT_EQ(down->moveBy(d), d < 6) << when << d;
            if (d < 6) EXPECT_EQ(down->value(0).asInteger(), std::stoi(want[static_cast<std::size_t>(d)])) << when << d;
            down->moveLast();
            EXPECT_EQ(down->moveBy(-d), d < 6) << when << -d;
            if (d < 6) EXPECT_EQ(down->value(0).asInteger(), std::stoi(want[static_cast<std::size_t>(5 - d)])) << when << -d;
        }
        for (std::int64_t start = 0; start < 6; ++start) {
            ASSERT_TRUE(down->moveToPosition(start)) << when << start;
            std::vector<std::string> run;
            for (const Record& r : down->readRows(6)) run.push_back(std::to_string(r.values[0].asInteger()));
            EXPECT_EQ(run, std::vector<std::string>(want.begin() + start, want.end())) << when << start;
        }
        // A bookmark of the sorted row set continues in its order.
        down->moveFirst();
        down->moveNext();
        const std::string mark = down->bookmark();
        down->moveLast();
        down->setBookmark(mark);
        down->moveNext();
        EXPECT_EQ(down->value(0).asInteger(), 4) << when;
    };
    check("without an index");
    db->addIndex("People", IndexDef{"ByName", parseIndexFields("+Name"), false, false});
    check("through the index");
    EXPECT_ERROR(ErrorCode::FieldNotFound, engine.openSortedRows(path, "", "People", "Nope", false));
}

TEST_F(NativeRows, WithoutRowidTableWithDescendingCompositeKey)
{
    if (!haveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
    std::string foreign = dir.path("wr.db");
    shell(foreign, "CREATE TABLE Log (day INTEGER, seq INTEGER, msg TEXT, PRIMARY KEY (day DESC, seq)) WITHOUT ROWID;"
                   "INSERT INTO Log VALUES (1,2,'1b'),(2,1,'2a'),(1,1,'1a'),(3,5,'3e'),(2,2,'2b');");
    auto fdb = openNative(foreign);
    auto rows = fdb->openRows("Log");
    EXPECT_EQ(walk(*rows, 2), (std::vector<std::string>{"3e", "2a", "2b", "1a", "1b"}));
    EXPECT_EQ(walk(*rows, 2, true), (std::vector<std::string>{"1b", "1a", "2b", "2a", "3e"}));
    rows->moveFirst();
    rows->moveNext();
    std::string mark = rows->bookmark();
    rows->edit();
    rows->setValue(1, Value::integer(9));  // the key changes; the record is found again by its new key
    rows->update();
    EXPECT_EQ(rows->value(2).asText(), "2a");
    rows->moveNext();
    EXPECT_EQ(rows->value(2).asText(), "1a");
    EXPECT_ERROR(ErrorCode::RecordDeleted, rows->setBookmark(mark));
    add(*rows, {Value::integer(0), Value::integer(1), Value::text("0a")});
    EXPECT_EQ(rows->value(2).asText(), "0a");
    EXPECT_EQ(shell(foreign, "SELECT group_concat(msg, ',') FROM (SELECT msg FROM Log ORDER BY day DESC, seq);"),
              "3e,2b,2a,1a,1b,0a");
}

TEST_F(NativeRows, ForeignRulesDefaultsAndOddValuesAreRespected)
{
    if (!haveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
    std::string foreign = dir.path("f.db");
    shell(foreign, "CREATE TABLE F (a TEXT NOT NULL DEFAULT 'dflt', b INT, c TEXT NOT NULL DEFAULT 'c', "
                   "d DATETIME, e INT NOT NULL);"
                   "INSERT INTO F VALUES ('x', 1, 'y', 'soon', 5);");
    auto fdb = openNative(foreign);
    auto rows = fdb->openRows("F");
    EXPECT_EQ(rows->value(3).asText(), "soon");  // not a date: read as it is stored
    rows->edit();
    rows->setValue(1, Value::integer(2));
    rows->update();
    EXPECT_EQ(shell(foreign, "SELECT b, d, typeof(d) FROM F;"), "2|soon|text");
    rows->addNew();
    rows->setValue(1, Value::integer(3));
    EXPECT_ERROR(ErrorCode::NullInPrimaryKey, rows->update());  // e must hold a value
    rows->setValue(4, Value::integer(6));
    rows->update();
    EXPECT_EQ(rows->value(0).asText(), "dflt");
    EXPECT_EQ(shell(foreign, "SELECT a, c FROM F WHERE b=3;"), "dflt|c");
}

// A group of appends is one transaction: the file shows none of it until
// the group ends, a refused append inside it undoes itself alone, and the
// group's own row set reads its appends at once.
TEST_F(NativeRows, AppendGroupCommitsTogetherAndARefusedAppendStandsAlone)
{
    if (!haveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
    db->createTable("T", {field("N", type::Long), field("Name", type::Text, 10)});
    db->addIndex("T", IndexDef{"PK", parseIndexFields("+N"), true, true});
    auto rows = db->openRows("T");
    add(*rows, {Value::integer(1), Value::text("before")});
    rows->beginAppends();
    add(*rows, {Value::integer(2), Value::text("two")});
    EXPECT_ERROR(ErrorCode::DuplicateValue, add(*rows, {Value::integer(1), Value::text("again")}));
    rows->cancelUpdate();
    add(*rows, {Value::integer(3), Value::text("three")});
    EXPECT_EQ(walk(*rows, 1), (std::vector<std::string>{"before", "two", "three"}));
    EXPECT_EQ(shell(path, "SELECT group_concat(Name) FROM T"), "before");
    rows->endAppends();
    EXPECT_EQ(shell(path, "SELECT group_concat(Name) FROM (SELECT Name FROM T ORDER BY N)"), "before,two,three");

    // A group left open is committed when the row set closes.
    rows->beginAppends();
    add(*rows, {Value::integer(4), Value::text("four")});
    rows->close();
    EXPECT_EQ(shell(path, "SELECT count(*) FROM T"), "4");
}

TEST_F(NativeRows, WriterWaitsThenReportsLock)
{
    if (!haveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
    db->createTable("T", {field("N", type::Long)});
    auto rows = db->openRows("T");
    // Another program holds a write lock for longer than the busy timeout.
    std::string cmd = "( printf 'BEGIN IMMEDIATE;\\nSELECT 1;\\n'; sleep 2; printf 'COMMIT;\\n' ) | /usr/bin/sqlite3 '" + path +
                      "' > /dev/null &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rows->addNew();
    rows->setValue(0, Value::integer(1));
    EXPECT_ERROR(ErrorCode::DatabaseLocked, rows->update());
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    rows->update();
    EXPECT_EQ(rows->value(0).asInteger(), 1);
}

} // namespace
} // namespace orvane::engine::native::test
