// One connection to a data source: SQLDriverConnect with the connect string
// (asking the program's prompt for what is missing), the connect string the
// driver answered with, and what the data source says of its SQL (the
// identifier quote, the search-pattern escape, its name).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/data_source_prompt.h"
#include "engine/odbc/odbc_api.h"

namespace orvane::engine::odbc {

class Connection {
public:
    // `connect` with or without its leading "ODBC;". Fails with
    // ConnectionFailed (the data source's text, the password masked) or,
    // when the prompt is cancelled, UserCancelled.
    static std::shared_ptr<Connection> open(std::string_view connect, DataSourcePrompt* prompt);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    SQLHDBC handle() const { return dbc_; }
    // SQLDriverConnect's output string: opens the same data source again.
    const std::string& connectString() const { return connect_; }
    // The connect string without its password, for messages.
    const std::string& shownName() const { return shown_; }
    const std::string& secret() const { return secret_; }

    std::unique_ptr<Statement> statement() const { return std::make_unique<Statement>(dbc_, secret_); }

    // A name quoted with the data source's quote character (doubled inside).
    std::string quoteName(std::string_view name) const;
    // A catalogue function's pattern argument that matches only `name`.
    std::string exactPattern(std::string_view name) const;
    // The first `rows` rows of a statement ending in its ORDER BY.
    std::string limited(const std::string& select, int rows) const;

    bool isPostgres() const { return postgres_; }
    bool isSqlite() const { return sqlite_; }
    const std::string& dbmsName() const { return dbms_; }
    // SQLGetData may read unbound columns of any row of a block of rows
    // (SQL_GD_BLOCK), or at least of any column of a single row (SQL_GD_ANY_COLUMN).
    bool getDataInBlocks() const { return (getData_ & SQL_GD_BLOCK) != 0; }
    bool getDataAnyColumn() const { return (getData_ & SQL_GD_ANY_COLUMN) != 0; }

    // Transactions for a write of several statements; autocommit otherwise.
    void begin();
    void commit();
    void rollback() noexcept;

    // The data source's failure of a call on the connection handle.
    [[noreturn]] void fail(ErrorCode code, std::string_view context) const;

private:
    Connection() = default;
    std::string info(SQLUSMALLINT what) const;

    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    std::string connect_, shown_, secret_;
    std::string quote_ = "\"";
    std::string escape_;
    std::string dbms_;
    bool postgres_ = false, sqlite_ = false;
    SQLUINTEGER getData_ = 0;
};

} // namespace orvane::engine::odbc
