// The SQL path: every row of the grammar table, translated and run by SQLite
// over the sample table stored as the native driver stores it, then checked
// by the evaluator, finds exactly what the plain evaluator finds; the
// clause never holds a value of the condition, and an indexed field is
// searched through its index.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sqlite3.h>

#include "engine/datetime.h"
#include "engine/expr/condition.h"
#include "engine/expr/sql_filter.h"
#include "grammar_rows.h"
#include "sample_table.h"

namespace orvane::engine::expr::testing {
namespace {

// Does not double a quote inside the name, which the sample field names never need. The quotes
// themselves are needed for names with a space, such as Order Date.
std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Each test gets its own in-memory database holding the sample records. A test parses a condition,
// translates it to a clause with parameters, and runs that with candidates() or inspects it with
// plan().
class SqlPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        // The columns stand in the order of sampleFields(), because insert() binds by position and
        // names no columns. NOCASE on the text columns also becomes the collation of an index
        // built on them.
        exec("CREATE TABLE t (\"ID\" INTEGER PRIMARY KEY, \"Name\" VARCHAR(50) COLLATE NOCASE, "
             "\"City\" VARCHAR(50) COLLATE NOCASE, \"Amount\" DECIMAL(19,4), \"Price\" DOUBLE, \"Ratio\" FLOAT(24), "
             "\"Born\" DATETIME, \"Active\" BOOLEAN, \"Notes\" TEXT COLLATE NOCASE, \"Photo\" BLOB, "
             "\"Order Date\" DATETIME, \"Last Name\" VARCHAR(50) COLLATE NOCASE)");
        // Takes over NOCASE from the column. SQLite uses an index for a text comparison only when
        // the collations agree, so the seek test depends on this.
        exec("CREATE INDEX city ON t (\"City\")");
        for (const auto& r : sampleRecords()) insert(r);
    }
    // SQLite refuses to close a connection that still has open statements, which is why the
    // helpers finalize theirs.
    void TearDown() override { sqlite3_close(db_); }

    void exec(const std::string& sql)
    {
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    }

    // The native driver's encoding: 1/0, whole currency as integers, dates as text.
    static void bind(sqlite3_stmt* s, int pos, const Value& v)
    {
        switch (v.kind()) {
        case Value::Kind::Null: sqlite3_bind_null(s, pos); break;
        case Value::Kind::Boolean: sqlite3_bind_int(s, pos, v.asBoolean() ? 1 : 0); break;
        case Value::Kind::Integer: sqlite3_bind_int64(s, pos, v.asInteger()); break;
        case Value::Kind::Currency:
            // A multiple of the scale divides without remainder and goes in as an integer.
            // Anything else is divided as a double, since integer division would cut off the
            // fraction.
            if (v.asCurrency().scaled % Currency::scale == 0) sqlite3_bind_int64(s, pos, v.asCurrency().scaled / Currency::scale);
            else sqlite3_bind_double(s, pos, static_cast<double>(v.asCurrency().scaled) / Currency::scale);
            break;
        // Widening keeps the rounding of the single: 1.1f arrives as about 1.1000000238, which is
        // not equal to the double 1.1.
        case Value::Kind::Single: sqlite3_bind_double(s, pos, v.asSingle()); break;
        case Value::Kind::Double: sqlite3_bind_double(s, pos, v.asDouble()); break;
        case Value::Kind::DateTime: {
            CivilDateTime c = splitDateTime(v.asDateTime());
            char buf[40];
            // Zero-padded fields from year to second make text order the same as time order for
            // four-digit years, so SQL can compare dates as text. The text is no number, so the
            // numeric affinity of a DATETIME column leaves it as text.
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
            // SQLITE_TRANSIENT makes SQLite copy the text at once; buf is gone before the
            // statement is stepped.
            sqlite3_bind_text(s, pos, buf, -1, SQLITE_TRANSIENT);
            break;
        }
        case Value::Kind::Text: sqlite3_bind_text(s, pos, v.asText().data(), static_cast<int>(v.asText().size()), SQLITE_TRANSIENT); break;
        case Value::Kind::Bytes: sqlite3_bind_blob(s, pos, v.asBytes().data(), static_cast<int>(v.asBytes().size()), SQLITE_TRANSIENT); break;
        }
    }

    // Needs exactly one value for each of the twelve placeholders. Parameters count from 1 and
    // record fields from 0, hence the + 1.
    void insert(const std::vector<Value>& r)
    {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO t VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", -1, &s, nullptr), SQLITE_OK);
        for (std::size_t i = 0; i < r.size(); ++i) bind(s, static_cast<int>(i) + 1, r[i]);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }

    // Only the SQL name of the column is set; the other ColumnStorage members keep their defaults.
    static SqlFilter translate(const Condition& c)
    {
        return translateToSql(c, [](int field) {
            ColumnStorage s;
            s.sql = quoted(sampleFields()[static_cast<std::size_t>(field)].name);
            return s;
        });
    }

    // Returns the IDs SQL lets through, before any check by the evaluator. An empty clause means
    // nothing could be translated, so every record is a candidate.
    std::set<int> candidates(const SqlFilter& f, const std::string& prefix = "SELECT \"ID\" FROM t")
    {
        std::string sql = prefix + (f.where.empty() ? "" : " WHERE " + f.where) + " ORDER BY \"ID\"";
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db_);
        std::set<int> ids;
        // A failed prepare leaves the statement null. The failure is already recorded, and a
        // function that returns a value cannot use ASSERT to stop.
        if (!s) return ids;
        // The parameters must be in the order of the question marks in the clause.
        for (std::size_t i = 0; i < f.params.size(); ++i) bind(s, static_cast<int>(i) + 1, f.params[i]);
        while (sqlite3_step(s) == SQLITE_ROW) ids.insert(sqlite3_column_int(s, 0));
        sqlite3_finalize(s);
        return ids;
    }

    // Joins the detail texts of the query plan, which SQLite gives in the fourth column. The
    // clause must not be empty, as WHERE is always written.
    std::string plan(const SqlFilter& f)
    {
        std::string text;
        std::string sql = "EXPLAIN QUERY PLAN SELECT \"ID\" FROM t WHERE " + f.where;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK);
        for (std::size_t i = 0; i < f.params.size(); ++i) bind(s, static_cast<int>(i) + 1, f.params[i]);
        while (sqlite3_step(s) == SQLITE_ROW) text += reinterpret_cast<const char*>(sqlite3_column_text(s, 3));
        sqlite3_finalize(s);
        return text;
    }

    sqlite3* db_ = nullptr;
};

TEST_F(SqlPath, GivesTheEvaluatorsAnswersOnEveryRow)
{
    int translated = 0;
    for (const auto& row : matchRows()) {
        auto c = parseCondition(row.condition, sampleFields());
        SqlFilter f = translate(*c);
        std::set<int> found = candidates(f);
        // The clause may let too many records through but must not lose one, because the evaluator
        // afterwards can only remove candidates.
        for (int id : row.ids) EXPECT_TRUE(found.count(id)) << row.condition << " lost record " << id << " in " << f.where;
        std::set<int> checked;
        for (int id : found)
            if (matches(*c, sampleRecords()[static_cast<std::size_t>(id - 1)])) checked.insert(id);
        EXPECT_EQ(checked, row.ids) << row.condition;
        // An exact filter promises that the evaluator has nothing left to remove, so the raw SQL
        // result must already be the answer.
        if (f.exact) {
            EXPECT_EQ(found, row.ids) << row.condition << " claimed exact: " << f.where;
        }
        if (!f.where.empty()) ++translated;
        // Values travel as parameters only.
        std::string w = f.where;
        // An empty literal is allowed, as in "Born" < '', so those pairs are taken out first. Any
        // quote or digit still there would be a value written into the clause; the sample column
        // names contain neither.
        for (std::size_t at; (at = w.find("''")) != std::string::npos;) w.erase(at, 2);
        EXPECT_EQ(w.find('\''), std::string::npos) << f.where;
        EXPECT_EQ(w.find_first_of("0123456789"), std::string::npos) << f.where;
    }
    // An empty clause passes every check above, since the evaluator then does all the work.
    EXPECT_GT(translated, 40);  // the translation is really used, not skipped
}

// A dialect with the defaults of SqlDialect (Like as LIKE with escapes), as
// a driver over another SQL database starts from.
class PlainDialect : public SqlDialect {
public:
    std::string quoteName(std::string_view name) const override { return sqliteDialect().quoteName(name); }
    std::string caseless(const std::string& column) const override { return column; }  // SQLite's LIKE folds ASCII itself
    std::string firstRowOnly(const std::string& select) const override { return select + " LIMIT 1"; }
};

TEST_F(SqlPath, TheDefaultDialectsLikeKeepsEveryMatchWithWildcardsEscaped)
{
    // Records 101 and 102 match only if % and _ act as wildcards: in '50xyoff' they would take x
    // and y, in '500_off' the second 0 and the underscore. Record 103 differs from the pattern in
    // letter case alone.
    exec("INSERT INTO t (\"ID\", \"Name\") VALUES (100, '50%_off sale'), (101, '50xyoff'), (102, '500_off'), "
         "(103, '50%_OFF')");
    auto c = parseCondition("[Name] Like '50%_off*'", sampleFields());
    SqlFilter f = translateToSql(
        *c, [](int field) { return ColumnStorage{quoted(sampleFields()[static_cast<std::size_t>(field)].name)}; },
        PlainDialect());
    EXPECT_NE(f.where.find(" LIKE ? ESCAPE '\\'"), std::string::npos) << f.where;
    EXPECT_EQ(candidates(f), (std::set<int>{100, 103}));
    // The four extra records may turn up among the candidates here, so only lost records are
    // checked. They have no entry in sampleRecords() to evaluate.
    for (const auto& row : matchRows()) {
        auto cond = parseCondition(row.condition, sampleFields());
        SqlFilter g = translateToSql(
            *cond, [](int field) { return ColumnStorage{quoted(sampleFields()[static_cast<std::size_t>(field)].name)}; },
            PlainDialect());
        std::set<int> found = candidates(g);
        for (int id : row.ids) EXPECT_TRUE(found.count(id)) << row.condition << " lost record " << id << " in " << g.where;
    }
}

TEST_F(SqlPath, WhatSqlCanSayExactlyIsExactAndTheRestIsLeftOut)
{
    struct Case {
        const char* condition;
        const char* where;
        bool exact;
    };
    // A literal on the left turns the operator round. And may drop a part SQL cannot express,
    // which only widens the result; Or may not, since keeping just ID > 1 would lose a record with
    // ID 1 and a five-letter City. Not over a clause that lets too much through would likewise
    // lose matches. In the Born case, SQLite sorts numbers before all text, so < '' picks dates
    // stored as numbers and leaves them to the evaluator.
    const Case cases[] = {
        {"City = 'London'", "\"City\" COLLATE NOCASE = ?", true},
        {"'London' < City", "\"City\" COLLATE NOCASE > ?", true},
        {"ID Between 2 And 4", "(\"ID\" >= ? AND \"ID\" <= ?)", true},
        {"ID In (1, 2) And Not City Is Null", "(\"ID\" IN (?, ?)) AND (NOT (\"City\" IS NULL))", true},
        {"City = '\xC3\x89mile'", "", false},  // NOCASE cannot fold É
        {"Len(City) = 5 And ID > 1", "\"ID\" > ?", false},
        {"Len(City) = 5 Or ID > 1", "", false},
        {"Not (City Like 'L*')", "", false},
        {"Active = True", "", false},
        {"Born = #12/31/1993 13:45#",
         "(\"Born\" < '' OR (\"Born\" >= ? AND \"Born\" < ?))", false},
    };
    for (const auto& k : cases) {
        auto c = parseCondition(k.condition, sampleFields());
        SqlFilter f = translate(*c);
        // Compares the whole clause, so a change in brackets or spacing fails here even if the
        // meaning stays the same.
        EXPECT_EQ(f.where, k.where) << k.condition;
        EXPECT_EQ(f.exact, k.exact) << k.condition;
    }
}

TEST_F(SqlPath, AnIndexedFieldIsASeek)
{
    for (const char* condition : {"[City] = 'London'", "City Like 'lon*'", "City In ('Paris', 'Berlin')"}) {
        auto c = parseCondition(condition, sampleFields());
        std::string p = plan(translate(*c));
        // The two parts are looked for separately because SQLite may write COVERING between them:
        // the index also holds the row ID, which is all the query selects.
        EXPECT_NE(p.find("SEARCH t USING"), std::string::npos) << condition << ": " << p;
        EXPECT_NE(p.find("INDEX city"), std::string::npos) << condition << ": " << p;
        EXPECT_EQ(p.find("SCAN t"), std::string::npos) << condition << ": " << p;
    }
}

} // namespace
} // namespace orvane::engine::expr::testing
