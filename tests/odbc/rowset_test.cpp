// Row sets on server tables: every value both ways, moves by key, the
// optimistic conflict between two row sets, server-made keys and tables
// without a key.
#include <cmath>

#include "engine/value_rules.h"
#include "odbc_test_support.h"

namespace odbctest {
namespace {

TEST(OdbcRows, EveryValueGoesToTheServerAndComesBack)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE v (id serial PRIMARY KEY, i int, s smallint, n numeric(12,4), r real, d double precision,"
             " name varchar(20), note text, day date, at timestamp, yes boolean, data bytea)");
    Engine e;
    auto db = sdb.open(e);
    auto rs = db->openRows("v");
    const std::string large(200000, 'L');
    const Bytes binary = {0, 1, 0, 255, 0x7F, 0x80};
    rs->addNew();
    rs->setValue(1, Value::integer(-2147483647));
    rs->setValue(2, Value::integer(-32768));
    rs->setValue(3, Value::text("-1234.5678"));
    rs->setValue(4, Value::single(1.5f));
    rs->setValue(5, Value::real(0.1));
    rs->setValue(6, Value::text("Zoë Ünïcödé 😀"));
    rs->setValue(7, Value::text(large));
    rs->setValue(8, Value::text("2024-02-29"));
    rs->setValue(9, Value::text("1999-12-31 23:59:58"));
    rs->setValue(10, Value::boolean(true));
    rs->setValue(11, Value::bytes(binary));
    rs->update();
    // The server numbered the record, and the row set reads it back.
    ASSERT_TRUE(rs->hasCurrent());
    EXPECT_EQ(toText(rs->value(0)), "1");
    rs->addNew();  // every field null but the counter
    rs->update();
    EXPECT_EQ(toText(rs->value(0)), "2");

    auto again = e.openRows("", db->connectString(), "v");
    ASSERT_TRUE(again->hasCurrent());
    EXPECT_EQ(toText(again->value(1)), "-2147483647");
    EXPECT_EQ(toText(again->value(2)), "-32768");
    EXPECT_EQ(toText(again->value(3)), "-1234.5678");
    EXPECT_EQ(again->value(4), Value::single(1.5f));
    EXPECT_EQ(again->value(5), Value::real(0.1));
    EXPECT_EQ(again->value(6).asText(), "Zoë Ünïcödé 😀");
    EXPECT_EQ(again->value(7).asText(), large);
    EXPECT_EQ(toText(again->value(8)), "2024-02-29");
    EXPECT_EQ(toText(again->value(9)), "1999-12-31 23:59:58");
    EXPECT_EQ(again->value(10), Value::boolean(true));
    EXPECT_EQ(again->value(11), Value::bytes(binary));
    again->moveNext();
    for (int f = 1; f < 12; ++f) EXPECT_TRUE(again->value(f).isNull()) << f;
    // The server holds what was written.
    EXPECT_EQ(sdb.psql("SELECT i, s, n, r, d, name, length(note), day, at, yes, encode(data, 'hex') FROM v WHERE id = 1"),
              "-2147483647|-32768|-1234.5678|1.5|0.1|Zoë Ünïcödé 😀|200000|2024-02-29|1999-12-31 23:59:58|t|000100ff7f80");
    EXPECT_EQ(sdb.psql("SELECT count(*) FROM v WHERE i IS NULL AND note IS NULL AND data IS NULL"), "1");
}

// bigint is a Large Number: exact over the whole 64-bit range, also as the
// key the row set moves by (as doubles, 2^53 and 2^53 + 1 would be one record).
TEST(OdbcRows, BigintValuesBeyondTwoToThe53AreExactBothWays)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE big (id bigint PRIMARY KEY, v bigint);"
             "INSERT INTO big VALUES (9007199254740992, 1), (9007199254740993, -9007199254740993),"
             " (9007199254740994, NULL), (9223372036854775807, -9223372036854775808)");
    Engine e;
    auto db = sdb.open(e);
    auto fields = db->fields("big");
    EXPECT_EQ(fields[0].type, type::BigInt);
    auto rs = db->openRows("big");
    EXPECT_EQ(rowsOf(*rs), (std::vector<std::string>{"9007199254740992|1", "9007199254740993|-9007199254740993",
                                                     "9007199254740994|<null>",
                                                     "9223372036854775807|-9223372036854775808"}));
    rs->moveFirst();
    rs->moveNext();
    rs->edit();
    rs->setValue(1, Value::integer(9007199254740995));
    rs->update();
    rs->addNew();
    rs->setValue(0, Value::integer(-9223372036854775807 - 1));
    rs->setValue(1, Value::text("4611686018427387905"));
    rs->update();
    EXPECT_EQ(rs->value(0), Value::integer(-9223372036854775807 - 1));
    EXPECT_EQ(sdb.psql("SELECT id, v FROM big ORDER BY id"),
              "-9223372036854775808|4611686018427387905\n9007199254740992|1\n9007199254740993|9007199254740995\n"
              "9007199254740994|\n9223372036854775807|-9223372036854775808");
}

TEST(OdbcRows, MovesInKeyOrderOverACompositeKeyWithAwkwardNames)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE \"Odd \"\"T\"\"\" (\"Part A\" text, \"ß\" int, v int, PRIMARY KEY (\"Part A\", \"ß\"));"
             "INSERT INTO \"Odd \"\"T\"\"\" VALUES ('b', 1, 3), ('a', 2, 2), ('a', 1, 1), ('c', 0, 4)");
    Engine e;
    auto db = sdb.open(e);
    auto rs = db->openRows("Odd \"T\"");
    EXPECT_FALSE(rs->readOnly());
    EXPECT_EQ(rowsOf(*rs), (std::vector<std::string>{"a|1|1", "a|2|2", "b|1|3", "c|0|4"}));
    rs->moveLast();
    EXPECT_EQ(toText(rs->value(2)), "4");
    rs->movePrevious();
    std::string mark = rs->bookmark();
    rs->moveFirst();
    rs->setBookmark(mark);
    EXPECT_EQ(toText(rs->value(2)), "3");
    EXPECT_EQ(errorOf([&] { rs->setBookmark("garbage"); }).code(), ErrorCode::InvalidBookmark);
    // A deleted record's neighbours are still found from its key.
    rs->deleteCurrent();
    rs->moveNext();
    EXPECT_EQ(toText(rs->value(2)), "4");
    EXPECT_EQ(sdb.psql("SELECT count(*) FROM \"Odd \"\"T\"\"\""), "3");
}

TEST(OdbcRows, TwoRowSetsConflictAndNothingIsOverwritten)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE c (id int PRIMARY KEY, v text, r real); INSERT INTO c VALUES (1, 'first', 0.1), (2, 'second', 0.2)");
    Engine e;
    auto db = sdb.open(e);
    auto a = db->openRows("c");
    auto b = db->openRows("c");
    a->edit();
    a->setValue(1, Value::text("from a"));
    b->edit();
    b->setValue(1, Value::text("from b"));
    b->update();
    EXPECT_EQ(errorOf([&] { a->update(); }).code(), ErrorCode::RecordChanged);
    EXPECT_EQ(sdb.psql("SELECT v FROM c WHERE id = 1"), "from b");
    // A value of a real field read and written back is recognised as unchanged.
    b->moveNext();
    b->edit();
    b->setValue(1, Value::text("edited"));
    b->update();
    EXPECT_EQ(sdb.psql("SELECT v FROM c WHERE id = 2"), "edited");
    // Deleted by the other row set: the edit fails and nothing comes back.
    a->moveLast();
    a->moveFirst();
    b->moveFirst();
    b->deleteCurrent();
    a->edit();
    a->setValue(1, Value::text("again"));
    EXPECT_EQ(errorOf([&] { a->update(); }).code(), ErrorCode::RecordDeleted);
    EXPECT_EQ(sdb.psql("SELECT count(*) FROM c WHERE id = 1"), "0");
}

TEST(OdbcRows, ADuplicateKeyIsRefused)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE k (id int PRIMARY KEY, code varchar(5) UNIQUE); INSERT INTO k VALUES (1, 'x')");
    Engine e;
    auto rs = sdb.open(e)->openRows("k");
    rs->addNew();
    rs->setValue(0, Value::integer(1));
    Error err = errorOf([&] { rs->update(); });
    EXPECT_EQ(err.code(), ErrorCode::DuplicateValue);
    EXPECT_NE(err.text().find("duplicate key"), std::string::npos) << err.text();
    EXPECT_EQ(sdb.psql("SELECT count(*) FROM k"), "1");
}

// A batch goes to the server while the next is gathered: its failure comes
// back at a later add or at the commit, and a load abandoned with a batch
// on its way stores nothing.
TEST(OdbcRows, ALoadsFailedBatchComesBackAndStoresNothing)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE b (id int PRIMARY KEY, v int)");
    Engine e;
    auto db = sdb.open(e);
    const int pastOneBatch = 70000;
    Error err = errorOf([&] {
        auto load = db->openLoader("b");
        load->add({Value::integer(0), Value::integer(0)});
        for (int i = 0; i < 2 * pastOneBatch; ++i) load->add({Value::integer(i), Value::integer(i)});
        load->commit();
    });
    EXPECT_EQ(err.code(), ErrorCode::DuplicateValue);
    {
        auto abandoned = db->openLoader("b");
        for (int i = 0; i < pastOneBatch; ++i) abandoned->add({Value::integer(i), Value::integer(i)});
    }
    EXPECT_EQ(sdb.psql("SELECT count(*) FROM b"), "0");
    auto load = db->openLoader("b");
    for (int i = 0; i < pastOneBatch; ++i) load->add({Value::integer(i), Value::integer(-i)});
    load->commit();
    EXPECT_EQ(sdb.psql("SELECT count(*), sum(v) FROM b"), std::to_string(pastOneBatch) + "|" +
                                                             std::to_string(-std::int64_t{pastOneBatch} * (pastOneBatch - 1) / 2));
}

TEST(OdbcRows, TablesAndViewsWithoutAKeyAreReadOnlyWithTheReason)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE nokey (a int, b text); INSERT INTO nokey VALUES (1, 'x'), (2, 'y');"
             "CREATE TABLE nullable_unique (a int UNIQUE); INSERT INTO nullable_unique VALUES (5);"
             "CREATE VIEW vw AS SELECT a FROM nokey");
    Engine e;
    auto db = sdb.open(e);
    for (const char* table : {"nokey", "nullable_unique", "vw"}) {
        SCOPED_TRACE(table);
        auto rs = db->openRows(table);
        EXPECT_TRUE(rs->readOnly());
        EXPECT_NE(rs->readOnlyReason().find("neither a primary key nor a unique index"), std::string::npos);
        EXPECT_EQ(errorOf([&] { rs->addNew(); }).code(), ErrorCode::ReadOnly);
    }
    auto rs = db->openRows("nokey");
    EXPECT_EQ(rowsOf(*rs).size(), 2u);
    rs->moveLast();
    EXPECT_TRUE(rs->hasCurrent());
    // Opened read-only, a keyed table is read-only too.
    sdb.psql("CREATE TABLE keyed (id int PRIMARY KEY)");
    auto ro = sdb.open(e, true);
    EXPECT_TRUE(ro->readOnly());
    EXPECT_TRUE(ro->openRows("keyed")->readOnly());
}

TEST(OdbcRows, ALoaderStoresNothingBeforeCommitAndNumbersNullCounters)
{
    ServerDatabase sdb;
    Engine e;
    auto db = sdb.open(e);
    db->createTable("L", {{"Id", type::Long, 4, attr::Counter}, {"Name", type::Text, 10, 0}});
    sdb.psql("INSERT INTO \"L\" (\"Name\") VALUES ('first')");
    {
        auto load = db->openLoader("L");
        load->add({Value::integer(10), Value::text("given")});
        for (int i = 0; i < 300; ++i) load->add({Value(), Value::text("n" + std::to_string(i))});  // past one batch
        load->add({Value::integer(500), Value()});
        EXPECT_EQ(sdb.psql("SELECT count(*) FROM \"L\""), "1");
        load->commit();
    }
    EXPECT_EQ(sdb.psql("SELECT count(*), max(\"Id\") FROM \"L\""), "303|500");
    EXPECT_EQ(sdb.psql("SELECT \"Id\" FROM \"L\" WHERE \"Name\" = 'given'"), "10");
    {
        auto dropped = db->openLoader("L");
        dropped->add({Value(), Value::text("lost")});
    }  // never committed: nothing stays
    auto rs = db->openRows("L");
    rs->addNew();
    rs->setValue(1, Value::text("after"));
    rs->update();
    EXPECT_GT(rs->value(0).asInteger(), 500);
    EXPECT_EQ(sdb.psql("SELECT count(*) FROM \"L\" WHERE \"Name\" = 'lost'"), "0");
    // A load into an empty table that is never committed leaves its index as it was.
    db->createTable("M", {{"N", type::Long, 4, 0}});
    {
        auto dropped = db->openLoader("M");
        dropped->add({Value::integer(1)});
    }
    EXPECT_EQ(sdb.psql("SELECT count(*) FROM pg_indexes WHERE tablename = 'M'"), "1");
}

// Loads go as arrays of parameter sets: values of every type and width,
// nulls anywhere, more records than one batch and a remainder that fills no
// group of the multi-row INSERT; the server holds each value exactly.
TEST(OdbcRows, ALoaderSendsEveryTypeInArraysOfRecords)
{
    ServerDatabase sdb;
    Engine e;
    auto db = sdb.open(e);
    db->createTable("A", {{"Id", type::Long, 4, 0}, {"Big", type::BigInt, 8, 0}, {"Money", type::Currency, 8, 0},
                          {"S", type::Single, 4, 0}, {"D", type::Double, 8, 0}, {"At", type::DateTime, 8, 0},
                          {"Name", type::Text, 20, 0}, {"Note", type::Memo, 0, 0}, {"Bin", type::Binary, 0, 0},
                          {"Yes", type::Boolean, 1, 0}, {"Never", type::Boolean, 1, 0}});
    db->addIndex("A", {"PK", {{"Id", false}}, true, true});
    const int records = 8192 + 8192 / 2 + 37;
    std::vector<std::vector<Value>> loaded;
    {
        auto load = db->openLoader("A");
        for (int i = 0; i < records; ++i) {
            auto maybe = [&](int every, Value v) { return i % every == 0 ? Value() : std::move(v); };
            std::vector<Value> r = {
                Value::integer(i),
                maybe(7, Value::integer((std::int64_t{1} << 62) + i)),
                maybe(5, Value::currency(Currency{-123456789 + i})),
                maybe(6, Value::single(static_cast<float>(i) / 8)),
                maybe(4, Value::real(i % 17 == 1 ? HUGE_VAL : i % 17 == 2 ? -HUGE_VAL : i / 3.0)),
                maybe(9, Value::text("2024-02-29 13:45:10")),
                maybe(3, Value::text(i % 10 == 1 ? std::string("NULL") : i % 10 == 2 ? "a \"b\" \\c {d}, e'" :
                                     std::string(static_cast<std::size_t>(i % 5), 'x') + "Zoë😀" + std::to_string(i))),
                maybe(11, Value::text(std::string(static_cast<std::size_t>(i % 3000), 'm'))),
                maybe(8, Value::bytes(Bytes(static_cast<std::size_t>(i % 40), static_cast<std::uint8_t>(i)))),
                maybe(2, Value::boolean(i % 4 == 1)),
                Value(),  // a column null in every record
            };
            load->add(r);
            loaded.push_back(std::move(r));
        }
        load->commit();
    }
    auto fields = db->fields("A");
    auto rs = db->openRows("A");
    int at = 0, differing = 0;
    rs->forEachRecord([&](const Record& r) {
        for (std::size_t f = 0; f < fields.size(); ++f) {
            Value want = loaded[static_cast<std::size_t>(at)][f].isNull()
                             ? Value()
                             : coerceToField(loaded[static_cast<std::size_t>(at)][f], fields[f]);
            if (r.values[f] != want && ++differing < 5) ADD_FAILURE() << "record " << at << ", field " << fields[f].name;
        }
        ++at;
        return true;
    });
    EXPECT_EQ(at, records);
    EXPECT_EQ(differing, 0);
    // Into the empty table the loader numbered the hidden row column itself,
    // and its unique index is back, with the numbers going on after the load's.
    sdb.psql("INSERT INTO \"A\" (\"Id\") VALUES (-1)");
    EXPECT_EQ(sdb.psql("SELECT count(DISTINCT orvane_row), max(orvane_row) FROM \"A\""), "12326|12326");
    EXPECT_EQ(sdb.psql("SELECT indexdef FROM pg_indexes WHERE tablename = 'A' AND indexname <> 'PK'"),
              "CREATE UNIQUE INDEX \"A_orvane_row_key\" ON public.\"A\" USING btree (orvane_row)");
    EXPECT_EQ(sdb.psql("SELECT count(*), count(\"Big\"), max(\"Big\"), sum(length(\"Note\")), count(\"Bin\"),"
                       " min(\"Money\") FROM \"A\" WHERE \"Id\" >= 0"),
              "12325|10564|4611686018427400228|16406290|10784|-12345.6788");
}

TEST(OdbcRows, AScanReadsEveryRecordOnceInKeyOrderAcrossItsPages)
{
    ServerDatabase sdb;
    // More rows than one page, under a composite key whose first part repeats across pages.
    sdb.psql("CREATE TABLE many (a int, b int, v text, PRIMARY KEY (a, b));"
             "INSERT INTO many SELECT i / 1500, i % 1500, 'r' || i FROM generate_series(0, 24599) AS i");
    Engine e;
    auto rs = sdb.open(e)->openRows("many");
    long long expected = 0;
    bool inOrder = true;
    rs->forEachRecord([&](const Record& r) {
        long long i = r.values[0].asInteger() * 1500 + r.values[1].asInteger();
        inOrder = inOrder && i == expected;
        ++expected;
        return true;
    });
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, 24600);
    int seen = 0;
    rs->forEachRecord([&](const Record&) { return ++seen < 2500; });  // a visitor that stops
    EXPECT_EQ(seen, 2500);
}

// The scan reads in blocks of rows; every type, null or not, reads as a move
// reads it, long and unbounded columns included.
TEST(OdbcRows, AScanInBlocksReadsEveryValueAsMovesDo)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE mixed (id bigint PRIMARY KEY, i int, n numeric(12,4), r real, d double precision,"
             " name varchar(8), note text, at timestamp, tm time, yes boolean, data bytea, j json);"
             "INSERT INTO mixed SELECT g, g * 7, g / 8.0, g / 4.0, g / 3.0, CASE WHEN g % 3 = 0 THEN NULL ELSE"
             " left('Zoë😀ünï' || g, 8) END, repeat('ł', g * 37), timestamp '2024-02-29 10:00:00' + g * interval '1 hour',"
             " time '00:00:01' + g * interval '1 minute', g % 2 = 0, CASE WHEN g % 5 = 0 THEN NULL ELSE"
             " decode(lpad(to_hex(g), 8, '0'), 'hex') END, ('{\"g\": ' || g || '}')::json FROM generate_series(1, 1200) g");
    Engine e;
    auto rs = sdb.open(e)->openRows("mixed");
    std::vector<std::string> scanned;
    rs->forEachRecord([&](const Record& r) {
        std::string line;
        for (const auto& v : r.values) line += (v.isNull() ? std::string("<null>") : toText(v)) + "|";
        scanned.push_back(line);
        return true;
    });
    std::vector<std::string> moved;
    for (const auto& line : rowsOf(*rs)) moved.push_back(line + "|");
    ASSERT_EQ(scanned.size(), 1200u);  // more than one block
    EXPECT_EQ(scanned, moved);
    EXPECT_EQ(scanned[2], "3|21|0.375|0.75|1|<null>|" + [] { std::string s; for (int k = 0; k < 111; ++k) s += "ł"; return s; }() +
                              "|2024-02-29 13:00:00|1899-12-30 00:03:01|0|0x00000003|{\"g\": 3}|");
}

} // namespace
} // namespace odbctest

namespace odbctest {
namespace {

// A load into a table another program made, of the server's own types: each
// value arrives whole in its column's type (fixed-width text not cut to one
// character, dates and times apart).
TEST(OdbcRows, ALoaderFillsColumnsOfTheServersOwnTypes)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE own (c char(5), v varchar(7), n numeric(10,2), d date, t time, tz timestamptz, u uuid)");
    Engine e;
    auto db = sdb.open(e);
    {
        auto load = db->openLoader("own");
        for (int i = 0; i < 3; ++i)
            load->add({Value::text("ab" + std::to_string(i)), Value::text("xyz"), Value::text("12.5"), Value::text("2024-02-29"),
                       Value::text("1899-12-30 13:45:10"), Value::text("2024-02-29 13:45:10"),
                       Value::text("{a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a1" + std::to_string(i) + "}")});
        load->commit();
    }
    EXPECT_EQ(sdb.psql("SET timezone = 'UTC'; SELECT c, v, n, d, t, u FROM own ORDER BY c"),
              "ab0  |xyz|12.50|2024-02-29|13:45:10|a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a10\n"
              "ab1  |xyz|12.50|2024-02-29|13:45:10|a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11\n"
              "ab2  |xyz|12.50|2024-02-29|13:45:10|a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12");
}

} // namespace
} // namespace odbctest
