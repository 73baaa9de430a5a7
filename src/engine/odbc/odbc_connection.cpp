// Connecting to a data source, with the program's prompt when the connect
// string is empty or the data source asks for more.
#include "engine/odbc/odbc_connection.h"

#include <algorithm>

#include "engine/odbc/connect_text.h"

namespace orvane::engine::odbc {
namespace {

std::string passwordOf(std::string_view connect)
{
    std::string p = attribute(connect, "PWD");
    return p.empty() ? attribute(connect, "PASSWORD") : p;
}

std::vector<DataSourceEntry> dataSources()
{
    std::vector<DataSourceEntry> out;
    for (SQLUSMALLINT dir : {SQL_FETCH_FIRST_USER, SQL_FETCH_FIRST_SYSTEM}) {
        for (SQLUSMALLINT d = dir;; d = SQL_FETCH_NEXT) {
            SQLWCHAR name[256], desc[512];
            SQLSMALLINT nameLen = 0, descLen = 0;
            if (!succeeded(SQLDataSourcesW(environment(), d, name, 256, &nameLen, desc, 512, &descLen))) break;
            out.push_back({fromWide(name, static_cast<std::size_t>(std::min<SQLSMALLINT>(nameLen, 255))),
                           fromWide(desc, static_cast<std::size_t>(std::min<SQLSMALLINT>(descLen, 511))),
                           dir == SQL_FETCH_FIRST_SYSTEM});
        }
    }
    return out;
}

std::vector<std::string> installedDrivers()
{
    std::vector<std::string> out;
    for (SQLUSMALLINT d = SQL_FETCH_FIRST;; d = SQL_FETCH_NEXT) {
        SQLWCHAR name[256], attrs[1024];
        SQLSMALLINT nameLen = 0, attrLen = 0;
        if (!succeeded(SQLDriversW(environment(), d, name, 256, &nameLen, attrs, 1024, &attrLen))) break;
        out.push_back(fromWide(name, static_cast<std::size_t>(std::min<SQLSMALLINT>(nameLen, 255))));
    }
    return out;
}

} // namespace

std::shared_ptr<Connection> Connection::open(std::string_view connect, DataSourcePrompt* prompt)
{
    std::string given = driverConnectString(connect);
    std::string problem;
    for (;;) {
        if (given.empty() || !problem.empty()) {
            if (!prompt) {
                if (given.empty())
                    orvane::engine::fail(ErrorCode::ConnectionFailed,
                                         "No ODBC data source was named: give a connect string such as \"DSN=sales;UID=me\".");
                orvane::engine::fail(ErrorCode::ConnectionFailed, problem);
            }
            auto answer = prompt->ask({withoutPassword(given), problem, dataSources(), installedDrivers()});
            if (!answer) orvane::engine::fail(ErrorCode::UserCancelled, "The choice of a data source was cancelled.");
            given = driverConnectString(*answer);
            problem.clear();
            if (given.empty()) continue;
        }
        std::shared_ptr<Connection> c(new Connection());
        c->secret_ = passwordOf(given);
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &c->dbc_)))
            orvane::engine::fail(ErrorCode::Internal, "The ODBC driver manager could not make a connection handle.");
        SQLSetConnectAttr(c->dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
        WideText in = toWide(given);
        SQLWCHAR out[4096] = {};
        SQLSMALLINT outLen = 0;
        SQLRETURN rc = SQLDriverConnectW(c->dbc_, nullptr, in.data(), static_cast<SQLSMALLINT>(in.size()), out,
                                         static_cast<SQLSMALLINT>(std::size(out)), &outLen, SQL_DRIVER_NOPROMPT);
        if (!succeeded(rc)) {
            std::string text = maskSecret(diagnostics(SQL_HANDLE_DBC, c->dbc_), c->secret_);
            problem = "Could not connect to the data source " + quote(withoutPassword(given)) + ": " +
                      (text.empty() ? "the driver gave no reason" : text) + ".";
            continue;
        }
        c->connected_ = true;
        std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(outLen, 0)), std::size(out) - 1);
        c->connect_ = units ? fromWide(out, units) : given;
        // Some drivers answer without the data source or driver they were
        // reached by (sqliteodbc: "DSN=;Database=..."): that opens nothing again.
        if (attribute(c->connect_, "DSN").empty() && attribute(c->connect_, "DRIVER").empty()) c->connect_ = given;
        // A driver that leaves the password out of its answer still needs it to reopen.
        if (!c->secret_.empty() && passwordOf(c->connect_).empty()) c->connect_ += ";PWD={" + c->secret_ + "}";
        if (c->secret_.empty()) c->secret_ = passwordOf(c->connect_);
        c->shown_ = withoutPassword(c->connect_);
        std::string q = c->info(SQL_IDENTIFIER_QUOTE_CHAR);
        c->quote_ = (q == " ") ? std::string() : q;
        c->escape_ = c->info(SQL_SEARCH_PATTERN_ESCAPE);
        c->dbms_ = c->info(SQL_DBMS_NAME);
        SQLGetInfoW(c->dbc_, SQL_GETDATA_EXTENSIONS, &c->getData_, sizeof c->getData_, nullptr);
        std::string lower = c->dbms_;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        c->postgres_ = lower.find("postgres") != std::string::npos;
        c->sqlite_ = lower.find("sqlite") != std::string::npos;
        return c;
    }
}

Connection::~Connection()
{
    if (connected_) {
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        SQLDisconnect(dbc_);
    }
    if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

std::string Connection::info(SQLUSMALLINT what) const
{
    SQLWCHAR buf[256] = {};
    SQLSMALLINT len = 0;
    if (!succeeded(SQLGetInfoW(dbc_, what, buf, sizeof buf, &len))) return {};
    std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(len, 0)) / sizeof(SQLWCHAR), 255);
    return fromWide(buf, units);
}

std::string Connection::quoteName(std::string_view name) const
{
    if (quote_.empty()) return std::string(name);
    std::string out = quote_;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, quote_.size(), quote_) == 0) out += quote_;
        out += name[i];
    }
    return out + quote_;
}

std::string Connection::exactPattern(std::string_view name) const
{
    if (escape_.empty()) return std::string(name);
    std::string out;
    for (char c : name) {
        if (c == '_' || c == '%' || escape_.find(c) != std::string::npos) out += escape_;
        out += c;
    }
    return out;
}

std::string Connection::limited(const std::string& select, int rows) const
{
    if (postgres_ || sqlite_ || dbms_.find("MySQL") != std::string::npos || dbms_.find("MariaDB") != std::string::npos)
        return select + " LIMIT " + std::to_string(rows);
    return select + " FETCH FIRST " + std::to_string(rows) + " ROWS ONLY";
}

void Connection::fail(ErrorCode code, std::string_view context) const
{
    std::string text = maskSecret(diagnostics(SQL_HANDLE_DBC, dbc_), secret_);
    orvane::engine::fail(code, std::string(context) + ": the data source answered " + (text.empty() ? "with an error" : text) + ".");
}

void Connection::begin()
{
    if (!succeeded(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        fail(ErrorCode::ServerError, "Starting a transaction");
}

void Connection::commit()
{
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
    if (!succeeded(rc)) {
        std::string state = firstState(SQL_HANDLE_DBC, dbc_);
        fail(state.rfind("08", 0) == 0 ? ErrorCode::ConnectionFailed : ErrorCode::ServerError, "Committing the change");
    }
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

void Connection::rollback() noexcept
{
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

} // namespace orvane::engine::odbc
