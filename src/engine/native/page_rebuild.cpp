// Writing recovered rows into the new database that replaces a damaged one.
#include "engine/native/page_rebuild.h"
#include "engine/utf8.h"

#include <algorithm>
#include <cctype>

#include "engine/error.h"

namespace orvane::engine::native::page {

namespace {

std::string upper(std::string s)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 127 may be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Whether a column's declared type gives it TEXT affinity (SQLite's rules:
// INT first, then CHAR, CLOB or TEXT).
bool hasTextAffinity(const std::string& declaredType)
{
    std::string t = upper(declaredType);
    // "CHARINT" contains both words and has INTEGER affinity in SQLite, so this test must come
    // before the one for CHAR. "varchar(20)" passes it and is found by the next.
    if (t.find("INT") != std::string::npos) return false;
    return t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
           t.find("TEXT") != std::string::npos;
}

int sqliteEncoding(std::uint32_t encoding)
{
    return encoding == 2 ? SQLITE_UTF16LE : encoding == 3 ? SQLITE_UTF16BE : SQLITE_UTF8;
}

// Doubles each single quote, so that it's becomes 'it''s' and a table name cannot end the literal
// early.
std::string sqlLiteral(const std::string& text)
{
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') q += '\'';
        q += c;
    }
    return q + "'";
}

// Rows of a query whose columns are all text or integers, as text.
std::vector<std::vector<std::string>> query(sqlite3* db, const std::string& sql)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* st = nullptr;
    // A statement that does not prepare gives no rows, so callers cannot tell an SQL error from an
    // empty result. A step that fails midway likewise ends the loop with the rows read so far.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}

} // namespace

// UTF-8 input (any encoding but 2 and 3) is returned as it is. UTF-16 is handed over as 16-bit
// units put together from byte pairs: bytes 41 00 with encoding 2 and bytes 00 41 with encoding 3
// both give 0x41. An odd last byte is left out by the division.
std::string textToUtf8(const std::string& bytes, std::uint32_t encoding)
{
    if (encoding != 2 && encoding != 3) return bytes;
    std::string out;
    appendUtf16(out, bytes.size() / 2, [&](std::size_t k) -> std::uint32_t {
        auto b0 = std::uint8_t(bytes[2 * k]), b1 = std::uint8_t(bytes[2 * k + 1]);
        return encoding == 2 ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
    });
    return out;
}

std::string quoteIdentifier(const std::string& name)
{
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// Reads the table's layout once, so the table must already exist in db. The work goes in steps:
// find a name that reaches the rowid, decide whether there is a rowid at all, list the columns in
// record order, then fill the per-column vectors that the other methods index by record position.
TableWriter::TableWriter(sqlite3* db, std::string table, std::uint32_t encoding)
    : db_(db), table_(std::move(table)), encoding_(encoding)
{
    const std::string qt = quoteIdentifier(table_);
    const std::string literal = sqlLiteral(table_);
    // table_xinfo: cid, name, type, notnull, dflt_value, pk, hidden.
    auto columns = query(db_, "SELECT cid, name, type, \"notnull\", pk, hidden FROM pragma_table_xinfo(" + literal + ")");

    std::vector<std::string> names;
    int pkCount = 0, pkColumn = -1;
    for (auto& c : columns) {
        names.push_back(upper(c[1]));
        if (c[4] != "0") {
            ++pkCount;
            pkColumn = std::stoi(c[0]);
        }
    }
    // A column called rowid hides the real rowid under that name, so the first of the three names
    // that no column uses is taken. The names were upper-cased above because SQLite compares them
    // without regard to case.
    for (const char* candidate : {"ROWID", "_ROWID_", "OID"}) {
        if (std::find(names.begin(), names.end(), candidate) == names.end()) {
            rowidName_ = candidate;
            break;
        }
    }
    // A WITHOUT ROWID table has no such column, so preparing the SELECT fails; it is never
    // stepped. When it does fail, probe stays null, which sqlite3_finalize accepts.
    sqlite3_stmt* probe = nullptr;
    withoutRowid_ = rowidName_.empty() ||
                    sqlite3_prepare_v2(db_, ("SELECT " + rowidName_ + " FROM " + qt).c_str(), -1, &probe, nullptr) !=
                        SQLITE_OK;
    sqlite3_finalize(probe);

    // The order of values in a record: table order for rowid tables (virtual
    // generated columns are not stored); primary key first for WITHOUT ROWID.
    std::vector<int> order;
    if (withoutRowid_) {
        auto pk = query(db_, "SELECT name FROM pragma_index_list(" + literal + ") WHERE origin = 'pk'");
        if (!pk.empty()) {
            // The primary key index of a WITHOUT ROWID table is the table itself, so its columns
            // by seqno are the stored order. Negative cids do not stand for table columns and are
            // dropped.
            for (auto& r : query(db_, "SELECT cid FROM pragma_index_xinfo(" + sqlLiteral(pk[0][0]) + ") ORDER BY seqno"))
                if (std::stoi(r[0]) >= 0) order.push_back(std::stoi(r[0]));
        }
    } else {
        for (auto& c : columns)
            if (c[5] != "2") order.push_back(std::stoi(c[0]));
        // Only a single-column key declared exactly INTEGER can be another name for the rowid; INT
        // does not count. aliasColumn_ is a position in the record, not a cid: with a virtual
        // generated column at cid 0 and the key at cid 1, order is {1} and the alias is at 0.
        if (pkCount == 1 && std::size_t(pkColumn) < columns.size() &&
            upper(columns[std::size_t(pkColumn)][2]) == "INTEGER") {
            auto at = std::find(order.begin(), order.end(), pkColumn);
            if (at != order.end()) aliasColumn_ = int(at - order.begin());
        }
    }
    for (int cid : order) {
        if (cid < 0 || std::size_t(cid) >= columns.size()) continue;
        auto& c = columns[std::size_t(cid)];
        recordColumnNames_.push_back(c[1]);
        // Stored generated columns (hidden is 3) take up a place in the record, but SQLite refuses
        // an INSERT that names them. They keep their position here and are passed over when
        // binding.
        recordColumnInsertable_.push_back(c[5] == "0");
        notNull_.push_back(c[3] != "0" && cid != pkColumn);
        textAffinity_.push_back(hasTextAffinity(c[2]));
    }
    recordColumns_ = order.size();
}

TableWriter::~TableWriter()
{
    for (auto& [key, st] : statements_) sqlite3_finalize(st);
    sqlite3_finalize(lookup_);
}

// Tells whether a decoded record could have come from this table, without touching the database.
// Fewer values than columns are accepted, because ALTER TABLE ADD COLUMN leaves older rows short.
bool TableWriter::fits(const std::vector<RecordValue>& values) const
{
    if (values.empty() || values.size() > recordColumns_) return false;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        auto kind = values[i].kind;
        // SQLite stores NULL in the record for a rowid alias and keeps the number in the cell's
        // key, so NULL is normal there even though the column cannot be null.
        if (notNull_[i] && kind == RecordValue::Kind::Null && int(i) != aliasColumn_) return false;
        // A TEXT column turns every number written to it into text.
        if (textAffinity_[i] && (kind == RecordValue::Kind::Integer || kind == RecordValue::Kind::Real)) return false;
    }
    return true;
}

bool TableWriter::hasRowid(std::int64_t rowid)
{
    if (withoutRowid_) return false;
    // The lookup is prepared on first use and kept for later calls. It must be reset before each
    // bind, since SQLite refuses to bind to a statement that is still on a row.
    if (!lookup_ && sqlite3_prepare_v2(db_, ("SELECT 1 FROM " + quoteIdentifier(table_) + " WHERE " + rowidName_ + " = ?").c_str(),
                                       -1, &lookup_, nullptr) != SQLITE_OK)
        return false;
    sqlite3_reset(lookup_);
    sqlite3_bind_int64(lookup_, 1, rowid);
    return sqlite3_step(lookup_) == SQLITE_ROW;
}

// Builds one INSERT per pair of value count and target table and caches it. For t(a, b) with two
// values the columns are ROWID, "a", "b"; for t(id INTEGER PRIMARY KEY, a) they are "id", "a", as
// the alias already carries the rowid. Columns past count are not named and so get their defaults.
// count must not exceed recordColumns_. A failed prepare is not cached.
sqlite3_stmt* TableWriter::statementFor(std::size_t count, bool conflictSide)
{
    auto key = std::make_pair(count, conflictSide);
    if (auto it = statements_.find(key); it != statements_.end()) return it->second;

    std::string cols, params;
    bool aliasListed = aliasColumn_ >= 0 && std::size_t(aliasColumn_) < count;
    if (!withoutRowid_ && !aliasListed) {
        cols = rowidName_;
        params = "?";
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!recordColumnInsertable_[i]) continue;
        if (!cols.empty()) {
            cols += ", ";
            params += ", ";
        }
        cols += quoteIdentifier(recordColumnNames_[i]);
        params += "?";
    }
    std::string target = quoteIdentifier(conflictSide ? conflictTable_ : table_);
    std::string sql = "INSERT INTO " + target + " (" + cols + ") VALUES (" + params + ")";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return nullptr;
    statements_[key] = st;
    return st;
}

// Parameters are bound in the order in which statementFor lists the columns, so the rowid test and
// the skipping of columns must stay the same in both. values.size() must equal the count the
// statement was built for.
bool TableWriter::run(sqlite3_stmt* st, std::int64_t rowid, const std::vector<RecordValue>& values, int& rc)
{
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    int p = 1;
    bool aliasListed = aliasColumn_ >= 0 && std::size_t(aliasColumn_) < values.size();
    if (!withoutRowid_ && !aliasListed) sqlite3_bind_int64(st, p++, rowid);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!recordColumnInsertable_[i]) continue;
        const RecordValue& v = values[i];
        // The record holds NULL for the alias, so the real key is bound instead; binding NULL
        // would make SQLite choose a new rowid.
        if (int(i) == aliasColumn_ && v.kind == RecordValue::Kind::Null) {
            sqlite3_bind_int64(st, p++, rowid);
            continue;
        }
        switch (v.kind) {
        case RecordValue::Kind::Null: sqlite3_bind_null(st, p); break;
        case RecordValue::Kind::Integer: sqlite3_bind_int64(st, p, v.integer); break;
        case RecordValue::Kind::Real: sqlite3_bind_double(st, p, v.real); break;
        case RecordValue::Kind::Text:
            // The bytes are bound in the database's own encoding, without conversion.
            // SQLITE_TRANSIENT makes SQLite take its own copy.
            sqlite3_bind_text64(st, p, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT,
                                std::uint8_t(sqliteEncoding(encoding_)));
            break;
        case RecordValue::Kind::Blob:
            sqlite3_bind_blob64(st, p, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        ++p;
    }
    rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE;
}

TableWriter::Outcome TableWriter::insert(std::int64_t rowid, const std::vector<RecordValue>& values)
{
    if (values.empty() || values.size() > recordColumns_) return Outcome::Refused;
    sqlite3_stmt* st = statementFor(values.size(), false);
    int rc = SQLITE_OK;
    if (!st) return Outcome::Refused;
    if (run(st, rowid, values, rc)) return Outcome::Stored;
    // The low byte is the primary result code, so extended codes match too:
    // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xFF is 19, SQLITE_CONSTRAINT. Other failures,
    // such as a full disk, do not go to the side table.
    if ((rc & 0xFF) != SQLITE_CONSTRAINT) return Outcome::Refused;

    // Keep the row beside the table, in a copy of its columns without
    // constraints, so that nothing readable is lost.
    if (conflictTable_.empty()) {
        std::string name = table_ + "_RepairConflicts";
        for (int n = 2; !query(db_, "SELECT 1 FROM sqlite_master WHERE name = " + sqlLiteral(name)).empty(); ++n)
            name = table_ + "_RepairConflicts" + std::to_string(n);
        std::string sql = "CREATE TABLE " + quoteIdentifier(name) + " AS SELECT * FROM " + quoteIdentifier(table_) + " WHERE 0";
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return Outcome::Refused;
        // Set only once the table exists, so after a failed CREATE the next conflict tries again.
        conflictTable_ = name;
    }
    sqlite3_stmt* side = statementFor(values.size(), true);
    if (!side || !run(side, rowid, values, rc)) return Outcome::Refused;
    ++conflicts_;
    return Outcome::Conflict;
}

RebuiltDatabase::RebuiltDatabase(const std::string& path, const DatabaseHeader& original)
    : encoding_(original.textEncoding)
{
    // Without SQLITE_OPEN_CREATE the file must already exist. SQLite usually returns a handle even
    // when opening fails; its message has to be read before the handle is closed.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        fail(ErrorCode::IoError, "The repaired copy " + quote(path) + " could not be created: " + why + ".");
    }
    const char* encodingName = encoding_ == 2 ? "UTF-16le" : encoding_ == 3 ? "UTF-16be" : "UTF-8";
    const int autoVacuum = original.largestRootPage == 0 ? 0 : original.incrementalVacuum ? 2 : 1;
    // The order matters. Page size, auto-vacuum and encoding can be set only while the database is
    // empty, so they precede user_version, which writes to it. The journal mode cannot change
    // inside a transaction, so BEGIN comes last; it stays open until finish.
    std::string setup = "PRAGMA page_size = " + std::to_string(original.pageSize) +
                        "; PRAGMA auto_vacuum = " + std::to_string(autoVacuum) + "; PRAGMA encoding = '" +
                        encodingName + "'; PRAGMA user_version = " + std::to_string(std::int32_t(original.userVersion)) +
                        "; PRAGMA application_id = " + std::to_string(std::int32_t(original.applicationId)) +
                        "; PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; BEGIN;";
    std::string message;
    if (!exec(setup, message)) {
        sqlite3_close(db_);
        db_ = nullptr;
        fail(ErrorCode::IoError, "The repaired copy " + quote(path) + " could not be set up: " + message + ".");
    }
}

RebuiltDatabase::~RebuiltDatabase()
{
    writers_.clear();
    if (db_) sqlite3_close(db_);
}

bool RebuiltDatabase::exec(const std::string& sql, std::string& message)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
    message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    return false;
}

TableWriter& RebuiltDatabase::writer(const std::string& table)
{
    // The reference stays valid until finish or the destructor clears writers_. Later calls for
    // the same name return the same writer with its cached statements.
    auto& w = writers_[table];
    if (!w) w = std::make_unique<TableWriter>(db_, table, encoding_);
    return *w;
}

void RebuiltDatabase::finish(bool walMode)
{
    // Destroying the writers finalizes their statements; sqlite3_close returns SQLITE_BUSY while
    // any are left.
    writers_.clear();
    std::string message;
    if (!exec("COMMIT", message))
        fail(ErrorCode::IoError, "The repaired copy could not be written: " + message + ".");
    // A sound database answers with the single row "ok"; otherwise the first problem reported goes
    // into the error.
    auto check = query(db_, "PRAGMA integrity_check");
    if (check.size() != 1 || check[0].empty() || check[0][0] != "ok")
        fail(ErrorCode::Internal, "The repaired copy did not pass its own check (" +
                                      (check.empty() || check[0].empty() ? std::string("no answer") : check[0][0]) +
                                      "); the original file was left as it was.");
    // This has to follow the COMMIT, because SQLite does not switch to or from WAL inside a
    // transaction.
    if (!exec(walMode ? "PRAGMA journal_mode = WAL" : "PRAGMA journal_mode = DELETE", message))
        fail(ErrorCode::IoError, "The repaired copy could not be written: " + message + ".");
    int rc = sqlite3_close(db_);
    db_ = nullptr;
    if (rc != SQLITE_OK) fail(ErrorCode::IoError, "The repaired copy could not be closed.");
}

} // namespace orvane::engine::native::page
