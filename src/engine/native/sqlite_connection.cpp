// SQLite connections and statements, with SQLite's result codes turned into
// the engine's errors.
#include "engine/native/sqlite_connection.h"

#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/error.h"
#include "engine/expr/sql_dialect.h"

namespace orvane::engine::native {

std::string quoteId(std::string_view name) { return expr::sqliteDialect().quoteName(name); }

namespace {

// SQLite keeps memory statistics under a global mutex on every allocation
// by default; Orvane never reads them, and an import makes millions of
// allocations. Set before SQLite's first use, before main.
const bool memoryStatisticsOff = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
}();

std::string withContext(const std::string& context, const std::string& text)
{
    return context.empty() ? text : context + ": " + text;
}

// Why a file that exists cannot be written, or "" when it can.
std::string notWritableReason(const std::string& path)
{
    // The mode bits count even for a user whom the system would let write
    // (root): a file marked read-only is treated as read-only.
    struct stat st {};
    bool markedReadOnly = ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (markedReadOnly || ::access(path.c_str(), W_OK) != 0)
        return "The file " + quote(path) + " cannot be written (no write permission); it is open read-only.";
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (dir.empty()) dir = ".";
    if (::access(dir.c_str(), W_OK) != 0)
        return "The folder of " + quote(path) +
               " cannot be written, so changes could not be journaled; the database is open read-only.";
    return {};
}

// Whether a rollback journal or write-ahead log with content lies beside
// the file: what a program that stopped in the middle of a change leaves.
bool pendingChanges(const std::string& path)
{
    struct stat st {};
    for (const char* suffix : {"-journal", "-wal"})
        if (::stat((path + suffix).c_str(), &st) == 0 && st.st_size > 0) return true;
    return false;
}

// Opens the file for writing once and reads its schema, which makes SQLite
// roll back a hot journal (or replay a log), then closes it again.
void recoverPendingChanges(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

std::string needsRecoveryText(const std::string& path, const std::string& why)
{
    return "The database " + quote(path) + " needs recovery: a program stopped while changing it, and the changes "
           "it left half-made (in " + quote(path + "-journal") + ") must be rolled back before it can be read. " +
           why + " Open it once where the file and its folder can be written, and Orvane recovers it.";
}

} // namespace

Connection::Connection(const ConnectOptions& o) : path_(o.path), exclusive_(o.exclusive)
{
    // A read-only open cannot roll back what a stopped writer left; any open
    // that could write does it first, whatever it was asked for.
    if (!o.create && pendingChanges(o.path) && notWritableReason(o.path).empty()) recoverPendingChanges(o.path);
    if (o.readOnly) {
        readOnly_ = true;
        readOnlyReason_ = "The database " + quote(o.path) + " was opened read-only.";
    } else if (!o.create) {
        readOnlyReason_ = notWritableReason(o.path);
        readOnly_ = !readOnlyReason_.empty();
    }
    int flags = readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    int rc = sqlite3_open_v2(o.path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close_v2(db_);
        db_ = nullptr;
        if (rc == SQLITE_CANTOPEN)
            fail(ErrorCode::PermissionDenied, "The file " + quote(o.path) + " cannot be opened: " + msg + ".");
        fail(ErrorCode::IoError, "The file " + quote(o.path) + " cannot be opened: " + msg + ".");
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, static_cast<int>(o.busyTimeoutMs < 0 ? 0 : o.busyTimeoutMs));
    try {
        // The first read checks that the file is a database SQLite can read.
        Statement probe(*this, "SELECT count(*) FROM sqlite_schema");
        probe.step("Opening " + quote(o.path));
        probe.reset();
        if (o.exclusive) {
            exec("PRAGMA locking_mode=EXCLUSIVE");
            // Taking the lock now keeps every other connection out until close.
            if (readOnly_) {
                Statement again(*this, "SELECT count(*) FROM sqlite_schema");
                again.step("Opening " + quote(o.path));
            } else {
                exec("BEGIN EXCLUSIVE; COMMIT");
            }
        }
    } catch (const Error& e) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        if (e.code() == ErrorCode::DatabaseLocked)
            fail(ErrorCode::FileInUse, "The database " + quote(o.path) +
                                           " is in use by another user or program" +
                                           (o.exclusive ? ", so it cannot be opened exclusively." : "."));
        if (e.code() == ErrorCode::ReadOnly && pendingChanges(o.path)) {
            std::string why = notWritableReason(o.path);
            fail(ErrorCode::NeedsRecovery,
                 needsRecoveryText(o.path, why.empty() ? std::string("It was opened read-only.") : why));
        }
        throw;
    }
    claim_ = OpenFileClaim(o.path);
}

Connection::~Connection()
{
    cache_.clear();
    if (db_) sqlite3_close_v2(db_);
}

void Connection::requireWritable() const
{
    if (readOnly_) fail(ErrorCode::ReadOnly, readOnlyReason_);
}

void Connection::exec(const std::string& sql)
{
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (err) sqlite3_free(err);
    if (rc != SQLITE_OK) raise(rc, {});
}

Statement& Connection::cached(const std::string& sql)
{
    auto it = cache_.find(sql);
    if (it != cache_.end()) return *it->second;
    auto s = std::make_unique<Statement>(*this, sql);
    Statement& ref = *s;
    cache_.emplace(sql, std::move(s));
    return ref;
}

void Connection::raise(int rc, const std::string& context) const
{
    lastFailure_ = rc;
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    lastFailureText_ = msg;
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        fail(ErrorCode::DatabaseLocked,
             withContext(context, "the database " + quote(path_) +
                                      " is locked by another user or program; try again later."));
    case SQLITE_READONLY:
        fail(ErrorCode::ReadOnly, withContext(context, readOnlyReason_.empty()
                                                           ? "the database " + quote(path_) + " cannot be written (" + msg + ")."
                                                           : readOnlyReason_));
    case SQLITE_CORRUPT:
        fail(ErrorCode::DatabaseDamaged, withContext(context, "the database " + quote(path_) +
                                                                  " is damaged (" + msg + "); try repairing it."));
    case SQLITE_NOTADB:
        fail(ErrorCode::NotADatabase, withContext(context, "the file " + quote(path_) + " is not a database."));
    case SQLITE_FULL:
        fail(ErrorCode::IoError, withContext(context, "the disk is full."));
    case SQLITE_IOERR:
        if (rc == SQLITE_IOERR_SHORT_READ)
            fail(ErrorCode::DatabaseDamaged, withContext(context, "the database " + quote(path_) +
                                                                      " is truncated; try repairing it."));
        fail(ErrorCode::IoError, withContext(context, "reading or writing " + quote(path_) + " failed (" + msg + ")."));
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
        fail(ErrorCode::PermissionDenied, withContext(context, "access to " + quote(path_) + " was refused (" + msg + ")."));
    case SQLITE_NOMEM:
        fail(ErrorCode::Internal, withContext(context, "out of memory."));
    case SQLITE_CONSTRAINT:
        fail(ErrorCode::InvalidArgument, withContext(context, "a rule of the table refuses the change (" + msg + ")."));
    default:
        fail(ErrorCode::Internal, withContext(context, msg + "."));
    }
}

Statement::Statement(Connection& connection, const std::string& sql) : conn_(connection), sql_(sql)
{
    int rc = sqlite3_prepare_v2(conn_.handle(), sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) conn_.raise(rc, {});
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bindNull(int pos) { sqlite3_bind_null(stmt_, pos); }
void Statement::bindInt(int pos, std::int64_t v) { sqlite3_bind_int64(stmt_, pos, v); }
void Statement::bindDouble(int pos, double v) { sqlite3_bind_double(stmt_, pos, v); }

void Statement::bindText(int pos, std::string_view v)
{
    sqlite3_bind_text64(stmt_, pos, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Statement::bindKeptText(int pos, std::string_view v)
{
    sqlite3_bind_text64(stmt_, pos, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void Statement::bindBlob(int pos, const void* data, std::size_t size)
{
    if (size == 0)
        sqlite3_bind_zeroblob(stmt_, pos, 0);  // an empty value, not null
    else
        sqlite3_bind_blob64(stmt_, pos, data, size, SQLITE_TRANSIENT);
}

bool Statement::step(const std::string& context)
{
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(stmt_);
    conn_.raise(rc, context);
}

void Statement::run(const std::string& context)
{
    while (step(context)) {
    }
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }
int Statement::columnType(int col) const { return sqlite3_column_type(stmt_, col); }
std::int64_t Statement::columnInt(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::columnDouble(int col) const { return sqlite3_column_double(stmt_, col); }
bool Statement::columnIsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::string Statement::columnText(int col) const
{
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)) : std::string();
}

WriteTransaction::WriteTransaction(Connection& connection) : conn_(connection)
{
    conn_.requireWritable();
    // Inside a transaction of the caller's (a group of appends) this one is
    // a savepoint, so that a failed write undoes itself alone.
    nested_ = sqlite3_get_autocommit(conn_.handle()) == 0;
    conn_.exec(nested_ ? "SAVEPOINT orvane_write" : "BEGIN IMMEDIATE");
    open_ = true;
}

WriteTransaction::~WriteTransaction()
{
    if (!open_) return;
    sqlite3_exec(conn_.handle(), nested_ ? "ROLLBACK TO orvane_write; RELEASE orvane_write" : "ROLLBACK", nullptr,
                 nullptr, nullptr);
}

void WriteTransaction::commit()
{
    conn_.exec(nested_ ? "RELEASE orvane_write" : "COMMIT");
    open_ = false;
}

} // namespace orvane::engine::native
