// Moves, reads and writes of a data-source row set, one keyed query each.
#include "engine/odbc/odbc_rowset.h"

#include <algorithm>
#include <thread>

#include "engine/names.h"
#include "engine/odbc/record_key.h"
#include "engine/odbc/read_ahead.h"

namespace orvane::engine::odbc {
namespace {

std::vector<FieldDef> defsOf(const std::vector<Column>& columns)
{
    std::vector<FieldDef> out;
    for (const auto& c : columns)
        if (!c.hidden) out.push_back(c.def);
    return out;
}

// The index that tells the records apart: the primary key, else a unique
// index whose fields never hold a null.
const IndexDef* keyIndex(const std::vector<IndexDef>& indexes, const std::vector<Column>& columns)
{
    for (const auto& d : indexes)
        if (d.primary) return &d;
    for (const auto& d : indexes) {
        if (!d.unique) continue;
        bool noNulls = std::all_of(d.fields.begin(), d.fields.end(), [&](const IndexField& f) {
            auto c = std::find_if(columns.begin(), columns.end(), [&](const Column& col) { return col.def.name == f.name; });
            return c != columns.end() && !c->nullable;
        });
        if (noNulls) return &d;
    }
    return nullptr;
}

// Threads (and connections) that read a scan's pages ahead: each waits for
// the server about as long as it converts, so about one for every two
// processors, and no more than a server should give one scan.
int readAheadThreads()
{
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency() / 2), 2, 8);
}

} // namespace

OdbcRowSet::OdbcRowSet(std::shared_ptr<Connection> connection, TableRef table, std::vector<Column> columns,
                       const std::vector<IndexDef>& indexes, bool readOnly)
    : RowSet(defsOf(columns)), conn_(std::move(connection)), table_(std::move(table)), columns_(std::move(columns))
{
    for (const auto& c : columns_) fieldOf_.push_back(c.hidden ? -1 : fieldIndex(c.def.name));
    if (const IndexDef* k = keyIndex(indexes, columns_))
        for (const auto& f : k->fields) {
            auto c = std::find_if(columns_.begin(), columns_.end(), [&](const Column& col) { return col.def.name == f.name; });
            key_.push_back(c == columns_.end() ? -1 : static_cast<int>(c - columns_.begin()));
        }
    if (std::find(key_.begin(), key_.end(), -1) != key_.end()) key_.clear();
    if (readOnly)
        reason_ = "The data source was opened read-only.";
    else if (key_.empty())
        reason_ = "The " + std::string(table_.view ? "view " : "table ") + quote(table_.name) +
                  " has neither a primary key nor a unique index of fields that are always filled in, so its records "
                  "cannot be told apart; it can be read but not changed.";
    from_ = qualifiedName(*conn_, table_);
    readContext_ = "Reading " + quote(table_.name);
    select_ = "SELECT ";
    for (std::size_t i = 0; i < columns_.size(); ++i) select_ += (i ? ", " : "") + conn_->quoteName(columns_[i].def.name);
    select_ += " FROM " + from_;
    for (std::size_t i = 0; i < key_.size(); ++i) {
        std::string col = conn_->quoteName(columns_[static_cast<std::size_t>(key_[i])].def.name);
        order_ += (i ? ", " : " ORDER BY ") + col;
        reversed_ += (i ? ", " : " ORDER BY ") + col + " DESC";
        keyed_.keyNames.push_back(col);
    }
    keyed_.from = from_;
    keyed_.select = select_;
    keyed_.order = order_;
    keyed_.key = key_;
    keyed_.columns = columns_;
    keyed_.fieldOf = fieldOf_;
    keyed_.fieldCount = fields().size();
    keyed_.context = readContext_;
    start();
}

OdbcRowSet::~OdbcRowSet() = default;

void OdbcRowSet::close()
{
    statements_.clear();
    conn_.reset();
}

Connection& OdbcRowSet::connection() const
{
    if (!conn_) fail(ErrorCode::DatabaseClosed, "The row set on " + quote(table_.name) + " has been closed.");
    return *conn_;
}

Statement& OdbcRowSet::cached(const std::string& sql)
{
    auto& s = statements_[sql];
    if (!s) {
        auto made = connection().statement();
        made->prepare(sql, readContext_);
        s = std::move(made);
    }
    return *s;
}

Statement::Param OdbcRowSet::param(int column, const Value& v) const
{
    const Column& c = columns_[static_cast<std::size_t>(column)];
    return {v, c.sqlType, c.size, c.digits};
}

std::vector<Value> OdbcRowSet::keyOf(const std::vector<Value>& values, const std::vector<Value>& before) const
{
    std::vector<Value> key;
    for (std::size_t i = 0; i < key_.size(); ++i) {
        int f = fieldOf_[static_cast<std::size_t>(key_[i])];
        key.push_back(f >= 0 ? values[static_cast<std::size_t>(f)] : (i < before.size() ? before[i] : Value()));
    }
    return key;
}

Record OdbcRowSet::readRow(Statement& s, std::int64_t position)
{
    Record r;
    keyed_.fill(
        r, keyScratch_,
        [&](int col) { return std::optional<Value>(s.get(col, columns_[static_cast<std::size_t>(col - 1)].def.type, readContext_)); },
        position);
    return r;
}

std::optional<Record> OdbcRowSet::readOne(Statement& s, std::int64_t position)
{
    std::optional<Record> r;
    if (s.fetch(readContext_)) r = readRow(s, position);
    s.closeCursor();
    return r;
}

std::optional<Record> OdbcRowSet::atPosition(std::int64_t position)
{
    if (position < 0) return std::nullopt;
    std::string sql = conn_->isPostgres() || conn_->isSqlite()
                          ? select_ + " LIMIT 1 OFFSET " + std::to_string(position)
                          : select_ + " OFFSET " + std::to_string(position) + " ROWS FETCH FIRST 1 ROWS ONLY";
    Statement& s = cached(sql);
    s.execute({}, readContext_);
    return readOne(s, position);
}

std::optional<Record> OdbcRowSet::readFirst()
{
    if (key_.empty()) return atPosition(0);
    Statement& s = cached(connection().limited(select_ + order_, 1));
    s.execute({}, readContext_);
    return readOne(s);
}

std::optional<Record> OdbcRowSet::readLast()
{
    if (key_.empty()) {
        // Without a key the last record is found by counting: tables without
        // a key are read-only views of small data, not the server's large tables.
        auto s = connection().statement();
        s->execDirect("SELECT COUNT(*) FROM " + from_, {}, readContext_);
        std::int64_t n = s->fetch(readContext_) ? s->getInteger(1, readContext_) : 0;
        return atPosition(n - 1);
    }
    Statement& s = cached(connection().limited(select_ + reversed_, 1));
    s.execute({}, readContext_);
    return readOne(s);
}

std::vector<Value> OdbcRowSet::keyValues(std::string_view key) const
{
    auto values = decodeKey(key);
    std::size_t parts = key_.empty() ? 1 : key_.size();
    if (!values || values->size() != parts || (key_.empty() && (*values)[0].kind() != Value::Kind::Integer))
        fail(ErrorCode::InvalidBookmark, "The bookmark " + quote(key) + " is not one of this row set's.");
    return *values;
}

// The records beyond `key` in key order, whether or not its record still exists.
std::string OdbcRowSet::beyond(const std::vector<Value>& key, bool forward, std::vector<Statement::Param>& params) const
{
    return " WHERE " + keyed_.beyond(key, forward, params);
}

std::optional<Record> OdbcRowSet::neighbour(const Record& from, bool forward)
{
    std::vector<Value> key = keyValues(from.key);
    if (key_.empty()) return atPosition(key[0].asInteger() + (forward ? 1 : -1));
    std::vector<Statement::Param> params;
    std::string where = beyond(key, forward, params);
    Statement& s = cached(connection().limited(select_ + where + (forward ? order_ : reversed_), 1));
    s.execute(params, readContext_);
    return readOne(s);
}

std::optional<Record> OdbcRowSet::readAfter(const Record& from) { return neighbour(from, true); }
std::optional<Record> OdbcRowSet::readBefore(const Record& from) { return neighbour(from, false); }

std::string OdbcRowSet::locate(const std::vector<Value>& key, std::vector<Statement::Param>& params) const
{
    std::string where;
    for (std::size_t i = 0; i < key_.size(); ++i) {
        where += (i ? " AND " : " WHERE ") + conn_->quoteName(columns_[static_cast<std::size_t>(key_[i])].def.name) + " = ?";
        params.push_back(param(key_[i], key[i]));
    }
    return where;
}

std::optional<Record> OdbcRowSet::readKey(std::string_view key)
{
    std::vector<Value> values = keyValues(key);
    if (key_.empty()) return atPosition(values[0].asInteger());
    std::vector<Statement::Param> params;
    Statement& s = cached(select_ + locate(values, params));
    s.execute(params, readContext_);
    return readOne(s);
}

void OdbcRowSet::requireUnchanged(const Record& original, const std::vector<Value>& key)
{
    std::vector<Statement::Param> params;
    std::string sql = select_ + locate(key, params) + (conn_->isPostgres() ? " FOR UPDATE" : "");
    Statement& s = cached(sql);
    s.execute(params, readContext_);
    auto now = readOne(s);
    if (!now) fail(ErrorCode::RecordDeleted, "The record was deleted by another user since it was read.");
    if (now->values != original.values)
        fail(ErrorCode::RecordChanged, "The record was changed by another user since it was read; read it again first.");
}

Record OdbcRowSet::insertRecord(const std::vector<Value>& values)
{
    const std::string context = "Adding a record to " + quote(table_.name);
    std::string names, marks;
    std::vector<Statement::Param> params;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        int f = fieldOf_[i];
        if (f < 0 || (columns_[i].def.isCounter() && values[static_cast<std::size_t>(f)].isNull())) continue;
        names += (names.empty() ? "" : ", ") + conn_->quoteName(columns_[i].def.name);
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(param(static_cast<int>(i), values[static_cast<std::size_t>(f)]));
    }
    std::string sql = names.empty() ? "INSERT INTO " + from_ + " DEFAULT VALUES"
                                    : "INSERT INTO " + from_ + " (" + names + ") VALUES (" + marks + ")";
    std::vector<Value> key = keyOf(values, {});
    bool keyGenerated = std::any_of(key.begin(), key.end(), [](const Value& v) { return v.isNull(); });
    if (keyGenerated && conn_->isPostgres()) {
        // The server's numbers come back with the insert itself.
        sql += " RETURNING ";
        for (std::size_t i = 0; i < key_.size(); ++i)
            sql += (i ? ", " : "") + conn_->quoteName(columns_[static_cast<std::size_t>(key_[i])].def.name);
    }
    Statement& s = cached(sql);
    s.execute(params, context);
    if (keyGenerated && conn_->isPostgres()) {
        if (!s.fetch(context)) fail(ErrorCode::ServerError, context + ": the data source returned no key.");
        for (std::size_t i = 0; i < key_.size(); ++i)
            key[i] = s.get(static_cast<int>(i) + 1, columns_[static_cast<std::size_t>(key_[i])].def.type, context);
        s.closeCursor();
    } else if (keyGenerated && conn_->isSqlite() && key_.size() == 1) {
        auto id = connection().statement();
        id->execDirect("SELECT last_insert_rowid()", {}, context);
        if (id->fetch(context)) key[0] = Value::integer(id->getInteger(1, context));
    } else if (keyGenerated) {
        fail(ErrorCode::NotSupported, context + ": the record was added, but the key the data source gave it "
                                                "cannot be read back; requery to see it.");
    }
    auto stored = readKey(encodeKey(key));
    if (!stored) fail(ErrorCode::ServerError, context + ": the new record cannot be read back.");
    return *stored;
}

Record OdbcRowSet::updateRecord(const Record& original, const std::vector<Value>& values)
{
    const std::string context = "Saving the record of " + quote(table_.name);
    std::vector<Value> key = keyValues(original.key);
    Connection& c = connection();
    c.begin();
    try {
        requireUnchanged(original, key);
        std::string set;
        std::vector<Statement::Param> params;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            int f = fieldOf_[i];
            if (f < 0 || values[static_cast<std::size_t>(f)] == original.values[static_cast<std::size_t>(f)]) continue;
            set += (set.empty() ? " SET " : ", ") + conn_->quoteName(columns_[i].def.name) + " = ?";
            params.push_back(param(static_cast<int>(i), values[static_cast<std::size_t>(f)]));
        }
        if (!set.empty()) {
            Statement& s = cached("UPDATE " + from_ + set + locate(key, params));
            s.execute(params, context);
        }
        c.commit();
    } catch (...) {
        c.rollback();
        throw;
    }
    auto stored = readKey(encodeKey(keyOf(values, key)));
    if (!stored) fail(ErrorCode::RecordDeleted, context + ": the record is gone after saving.");
    return *stored;
}

void OdbcRowSet::deleteRecord(const Record& original)
{
    const std::string context = "Deleting the record of " + quote(table_.name);
    std::vector<Value> key = keyValues(original.key);
    Connection& c = connection();
    c.begin();
    try {
        requireUnchanged(original, key);
        std::vector<Statement::Param> params;
        Statement& s = cached("DELETE FROM " + from_ + locate(key, params));
        s.execute(params, context);
        c.commit();
    } catch (...) {
        c.rollback();
        throw;
    }
}

void OdbcRowSet::scanRecords(const std::function<bool(const Record&)>& visit)
{
    if (key_.empty()) {
        auto s = connection().statement();
        s->execDirect(select_, {}, readContext_);
        for (std::int64_t position = 0; s->fetch(readContext_); ++position)
            if (!visit(readRow(*s, position))) break;
        s->closeCursor();
        return;
    }
    // Pages of the key order, each one query: drivers that hold a whole
    // result in memory (psqlODBC by default) hold one page at a time. On
    // PostgreSQL, a table of more than one page is read ahead on
    // connections of its own (read_ahead.h) while the caller visits.
    constexpr int pageRows = 10000;
    Connection& c = connection();
    PageReader reader(c, keyed_);
    int seenInFirst = 0;
    // The first key column's value half way through the first page: the
    // values of its second half tell how many a page covers further on.
    std::optional<Value> middle;
    std::size_t rows = reader.read(nullptr, nullptr, pageRows, [&](Record& r) {
        if (++seenInFirst == pageRows / 2) middle = keyValues(r.key)[0];
        return visit(r);
    });
    if (reader.stopped() || rows < static_cast<std::size_t>(pageRows)) return;
    std::vector<Value> last = reader.lastKey();
    if (c.isPostgres()) {
        std::int64_t span = 1;
        if (middle && middle->kind() == Value::Kind::Integer && last[0].kind() == Value::Kind::Integer) {
            auto half = static_cast<std::uint64_t>(last[0].asInteger()) - static_cast<std::uint64_t>(middle->asInteger());
            span = half > INT64_MAX / 2 ? INT64_MAX : static_cast<std::int64_t>(std::max<std::uint64_t>(1, 2 * half));
        }
        ReadAhead ahead(c, keyed_, last, pageRows, readAheadThreads(), span);
        while (std::vector<Record>* page = ahead.next()) {
            for (const Record& r : *page)
                if (!visit(r)) return;
            if (!page->empty()) last = keyValues(page->back().key);
        }
        if (!ahead.more()) return;
    }
    const std::function<bool(Record&)> visitor = [&](Record& r) { return visit(r); };
    for (;;) {
        rows = reader.read(&last, nullptr, pageRows, visitor);
        if (reader.stopped() || rows < static_cast<std::size_t>(pageRows)) return;
        last = reader.lastKey();
    }
}

} // namespace orvane::engine::odbc
