// A SQLite connection and its prepared statements, wrapped so that every
// failure becomes an engine Error and no statement or transaction outlives
// the call that used it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/open_files.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvane::engine::native {

// How a connection is opened.
struct ConnectOptions {
    std::string path;
    bool readOnly = false;       // asked for by the caller
    bool exclusive = false;      // hold the file's lock for as long as the connection is open
    bool create = false;         // the file is new (made empty by the caller)
    long busyTimeoutMs = 5000;
};

// "name" with every " doubled: the one way identifiers reach SQL text.
std::string quoteId(std::string_view name);

class Statement;

class Connection {
public:
    // Opens the file; the caller has checked that it exists and is a SQLite file.
    explicit Connection(const ConnectOptions& options);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    const std::string& path() const { return path_; }
    bool readOnly() const { return readOnly_; }
    const std::string& readOnlyReason() const { return readOnlyReason_; }
    bool exclusive() const { return exclusive_; }
    // Throws ReadOnly with the reason when the connection cannot write.
    void requireWritable() const;

    // Runs SQL without results (several statements allowed).
    void exec(const std::string& sql);
    // A statement prepared once per connection and kept for reuse.
    Statement& cached(const std::string& sql);

    // Throws the engine Error for a SQLite result code, with `context` saying
    // what was being done ("Reading the table 'T'").
    [[noreturn]] void raise(int rc, const std::string& context) const;
    // The extended result code of the last failure raised here, so that
    // callers can tell a constraint apart after catching the Error.
    int lastFailure() const { return lastFailure_; }
    const std::string& lastFailureText() const { return lastFailureText_; }

private:
    sqlite3* db_ = nullptr;
    std::string path_;
    bool readOnly_ = false;
    bool exclusive_ = false;
    std::string readOnlyReason_;
    mutable int lastFailure_ = 0;
    mutable std::string lastFailureText_;
    OpenFileClaim claim_;
    std::map<std::string, std::unique_ptr<Statement>> cache_;
};

// A prepared statement. Bind positions count from 1; columns from 0.
class Statement {
public:
    Statement(Connection& connection, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* handle() const { return stmt_; }
    Connection& connection() const { return conn_; }
    const std::string& sql() const { return sql_; }

    void bindNull(int pos);
    void bindInt(int pos, std::int64_t v);
    void bindDouble(int pos, double v);
    void bindText(int pos, std::string_view v);
    // Binds the text without a copy: it must stay unchanged until reset().
    void bindKeptText(int pos, std::string_view v);
    void bindBlob(int pos, const void* data, std::size_t size);

    // Next row: true while there is one. Errors throw, naming `context`.
    bool step(const std::string& context = {});
    // Runs a statement that returns no rows.
    void run(const std::string& context = {});
    // Drops the result and the bindings, so that the statement holds no lock.
    void reset();

    int columnCount() const;
    int columnType(int col) const;  // SQLITE_INTEGER, ...
    std::int64_t columnInt(int col) const;
    double columnDouble(int col) const;
    std::string columnText(int col) const;
    bool columnIsNull(int col) const;

private:
    Connection& conn_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
};

// Resets a statement when the scope ends, whatever happens in it.
class ResetGuard {
public:
    explicit ResetGuard(Statement& s) : s_(s) {}
    ~ResetGuard() { s_.reset(); }
    ResetGuard(const ResetGuard&) = delete;
    ResetGuard& operator=(const ResetGuard&) = delete;

private:
    Statement& s_;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back unless committed. Writers wait up to
// the busy timeout for each other; a lock held longer gives DatabaseLocked.
// Inside an open transaction it is a savepoint instead.
class WriteTransaction {
public:
    explicit WriteTransaction(Connection& connection);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit();

private:
    Connection& conn_;
    bool open_ = false;
    bool nested_ = false;
};

} // namespace orvane::engine::native
