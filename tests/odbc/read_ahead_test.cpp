// A scan of a PostgreSQL table longer than a page reads the pages after
// the first on connections of its own: every record once and in key order
// whatever the key, records added at the end meanwhile included, and
// nothing left behind when the scan stops early, fails, or cannot have
// more connections.
#include <chrono>
#include <sstream>
#include <thread>

#include "odbc_test_support.h"

namespace odbctest {
namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Every record a scan visits, as psql shows it ("a|b|c"); `during` is
// called with the number visited so far.
std::vector<std::string> scanRows(RowSet& rs, const std::function<void(std::size_t)>& during = {})
{
    std::vector<std::string> rows;
    rs.forEachRecord([&](const Record& r) {
        std::string line;
        for (const auto& v : r.values) line += (line.empty() ? "" : "|") + toText(v);
        rows.push_back(line);
        if (during) during(rows.size());
        return true;
    });
    return rows;
}

int connectionsTo(const ServerDatabase& sdb)
{
    return std::stoi(sdb.psql("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                              " AND pid <> pg_backend_pid()"));
}

// A closed connection's server process ends a moment after the client leaves.
int connectionsSettledTo(const ServerDatabase& sdb, int expected)
{
    int n = connectionsTo(sdb);
    for (int i = 0; i < 100 && n != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        n = connectionsTo(sdb);
    }
    return n;
}

TEST(OdbcReadAhead, EveryRecordOnceInKeyOrderWhateverTheKey)
{
    struct Case {
        const char* what;
        const char* table;
        const char* rows;
        const char* key;
    };
    const Case cases[] = {
        // Integer keys are cut into spans of values: dense, then sparse, across
        // zero, and at both ends of the 64-bit range.
        {"sparse bigint", "CREATE TABLE t (k bigint PRIMARY KEY, v text)",
         "INSERT INTO t SELECT i, 'a' || i FROM generate_series(1, 12000) i;"
         "INSERT INTO t SELECT 1000000000000 + i * 7919, 'b' FROM generate_series(0, 14999) i;"
         "INSERT INTO t SELECT -i::bigint * 1000003, 'c' FROM generate_series(1, 3000) i;"
         "INSERT INTO t VALUES (-9223372036854775808, 'min'), (9223372036854775000, 'near the top')",
         "k"},
        // Other keys are cut where the server says a page's worth of records ends.
        {"non-ASCII text", "CREATE TABLE t (k varchar(40) PRIMARY KEY, v int)",
         "INSERT INTO t SELECT CASE i % 3 WHEN 0 THEN 'Zoë ' WHEN 1 THEN 'ключ ' ELSE 'a''b \"c\" ' END || lpad(i::text, 6, '0'),"
         " i FROM generate_series(1, 26000) i",
         "k"},
        {"composite, text first", "CREATE TABLE t (g text, n int, v text, PRIMARY KEY (g, n))",
         "INSERT INTO t SELECT 'grp' || (i / 7000), i, 'v' FROM generate_series(1, 23000) i",
         "g, n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerDatabase sdb;
        sdb.psql(std::string(c.table) + ";" + c.rows + "; ANALYZE t");
        Engine e;
        auto rs = sdb.open(e)->openRows("t");
        // Records added beyond the last while the pages after the first are read come too.
        auto rows = scanRows(*rs, [&](std::size_t n) {
            if (n == 10001 && std::string(c.what) == "sparse bigint")
                sdb.psql("INSERT INTO t VALUES (9223372036854775001, 'added'), (9223372036854775807, 'added')");
        });
        EXPECT_EQ(rows, linesOf(sdb.psql(std::string("SELECT * FROM t ORDER BY ") + c.key)));
    }
}

TEST(OdbcReadAhead, AScanThatStopsOrFailsInTheVisitorLeavesNoConnectionBehind)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE t (k int PRIMARY KEY, v text); INSERT INTO t SELECT i, 'v' || i FROM generate_series(1, 60000) i");
    Engine e;
    auto rs = sdb.open(e)->openRows("t");
    const int before = connectionsTo(sdb);
    int seen = 0;
    rs->forEachRecord([&](const Record&) { return ++seen < 25000; });
    EXPECT_EQ(seen, 25000);
    EXPECT_EQ(connectionsSettledTo(sdb, before), before);
    seen = 0;
    Error err = errorOf([&] {
        rs->forEachRecord([&](const Record&) {
            if (++seen == 15000) fail(ErrorCode::UserCancelled, "The export was cancelled.");
            return true;
        });
    });
    EXPECT_EQ(err.code(), ErrorCode::UserCancelled);
    EXPECT_EQ(connectionsSettledTo(sdb, before), before);
    EXPECT_EQ(scanRows(*rs).size(), 60000u);  // the row set reads on as before
}

TEST(OdbcReadAhead, AServerThatRefusesMoreConnectionsIsReadOnOneConnection)
{
    ServerDatabase sdb;
    // The database and the row set take the role's two connections.
    sdb.psql("CREATE TABLE t (k text PRIMARY KEY); INSERT INTO t SELECT 'k' || i FROM generate_series(1, 35000) i;"
             "CREATE ROLE limited LOGIN PASSWORD 'limited pw' CONNECTION LIMIT 2; GRANT SELECT ON t TO limited");
    std::string connect = sdb.connect();
    connect.replace(connect.find("UID="), std::string::npos, "UID=limited;PWD={limited pw}");
    Engine e;
    auto db = e.open("", false, true, connect);
    auto rs = db->openRows("t");
    ASSERT_EQ(errorOf([&] { e.open("", false, true, connect); }).code(), ErrorCode::ConnectionFailed);
    auto rows = scanRows(*rs);
    sdb.psql("DROP OWNED BY limited; DROP ROLE limited");
    EXPECT_EQ(rows, linesOf(sdb.psql("SELECT * FROM t ORDER BY k")));
}

TEST(OdbcReadAhead, ConnectionsLostInTheMiddleOfAScanFailItClearly)
{
    ServerDatabase sdb;
    sdb.psql("CREATE TABLE t (k int PRIMARY KEY, v text); INSERT INTO t SELECT i, 'v' || i FROM generate_series(1, 250000) i");
    Engine e;
    auto rs = sdb.open(e)->openRows("t");
    std::size_t seen = 0;
    Error err = errorOf([&] {
        scanRows(*rs, [&](std::size_t n) {
            seen = n;
            // Every connection of the scan, its own and those reading ahead.
            if (n == 10001)
                sdb.psql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = current_database()"
                         " AND pid <> pg_backend_pid()");
        });
    });
    EXPECT_TRUE(err.code() == ErrorCode::ConnectionFailed || err.code() == ErrorCode::ServerError) << err.text();
    EXPECT_EQ(err.text().find(server().password()), std::string::npos);
    EXPECT_LT(seen, 250000u);  // the records read before the loss, and none after
}

} // namespace
} // namespace odbctest
