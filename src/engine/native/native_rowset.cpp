// Moves, reads and writes of a native row set, one record per query.
#include "engine/native/native_rowset.h"

#include <algorithm>
#include <cmath>
#include <sqlite3.h>

#include "engine/error.h"
#include "engine/names.h"
#include "engine/value_text.h"
#include "engine/native/schema_changes.h"
#include "engine/native/sqlite_connection.h"
#include "engine/native/system_tables.h"

namespace orvane::engine::native {

NativeRowSet::NativeRowSet(std::shared_ptr<Connection> connection, TableLayout layout)
    : RowSet(layout.fields), conn_(std::move(connection)), layout_(std::move(layout))
{
    if (layout_.key.empty())
        fail(ErrorCode::NotSupported, "The table " + quote(layout_.name) +
                                          " has neither a row id nor a primary key, so its records cannot be told apart.");
    readContext_ = "Reading " + quote(layout_.name);
    insertContext_ = "Adding a record to " + quote(layout_.name);
    select_ = "SELECT ";
    for (const auto& k : layout_.key) select_ += k.sql + ", ";
    for (std::size_t i = 0; i < layout_.fields.size(); ++i) {
        if (i) select_ += ", ";
        select_ += quoteId(layout_.fields[i].name);
    }
    if (layout_.fields.empty()) select_.resize(select_.size() - 2);
    select_ += " FROM " + quoteId(layout_.name);
    claim_ = OpenFileClaim(conn_->path());
    start();
}

NativeRowSet::~NativeRowSet() { endGroupQuietly(); }

void NativeRowSet::beginAppendGroup() { group_.begin(); }

void NativeRowSet::endAppendGroup()
{
    group_.end();
    commitGroup();
}

void NativeRowSet::commitGroup()
{
    if (!groupOpen_) return;
    groupOpen_ = false;
    struct MutexRelease {
        sqlite3_mutex*& held;
        ~MutexRelease()
        {
            if (held) sqlite3_mutex_leave(held);
            held = nullptr;
        }
    } release{groupMutex_};
    group_.madeDurable();
    if (sqlite3_get_autocommit(connection().handle()) == 0) {
        writeGroupCounters();
        connection().exec("COMMIT");
    }
}

void NativeRowSet::endGroupQuietly()
{
    group_.end();
    try {
        if (conn_) commitGroup();
    } catch (const Error&) {
        // The group's appends are rolled back with the connection; the file stays whole.
    }
}

Connection& NativeRowSet::connection() const
{
    if (!conn_) fail(ErrorCode::DatabaseClosed, "The row set on " + quote(layout_.name) + " has been closed.");
    return *conn_;
}

bool NativeRowSet::readOnly() const { return conn_ && conn_->readOnly(); }
std::string NativeRowSet::readOnlyReason() const { return conn_ ? conn_->readOnlyReason() : std::string(); }

void NativeRowSet::close()
{
    endGroupQuietly();
    conn_.reset();
    claim_.release();
}

std::string NativeRowSet::orderBy(bool reversed) const { return orderByText(layout_, reversed); }

std::optional<Record> NativeRowSet::readOne(Statement& s) const
{
    if (!s.step(readContext_)) return std::nullopt;
    Record r;
    std::vector<RawValue> parts;
    int m = static_cast<int>(layout_.key.size());
    for (int i = 0; i < m; ++i) parts.push_back(readRaw(s, i));
    r.key = encodeKey(parts);
    r.values.reserve(layout_.fields.size());
    for (std::size_t j = 0; j < layout_.fields.size(); ++j)
        r.values.push_back(readValue(s, m + static_cast<int>(j), layout_.fields[j]));
    return r;
}

std::optional<Record> NativeRowSet::readFirst()
{
    Statement& s = connection().cached(select_ + orderBy(false) + " LIMIT 1");
    ResetGuard g(s);
    return readOne(s);
}

std::optional<Record> NativeRowSet::readLast()
{
    Statement& s = connection().cached(select_ + orderBy(true) + " LIMIT 1");
    ResetGuard g(s);
    return readOne(s);
}

std::vector<RawValue> NativeRowSet::keyParts(std::string_view key) const
{
    std::vector<RawValue> parts;
    if (!decodeKey(key, parts) || parts.size() != layout_.key.size())
        fail(ErrorCode::InvalidBookmark, "The bookmark " + quote(key) + " is not one of this row set's.");
    if (!layout_.rowid.empty() && parts.back().type != RawValue::Type::Integer)
        fail(ErrorCode::InvalidBookmark, "The bookmark " + quote(key) + " is not one of this row set's.");
    return parts;
}

// The records beyond `from` in row-set order, as parts that follow one
// another. Going from the last key column to the first: the records that
// share the columns before it and lie beyond `from` in that column; NULLs
// sort before every value, so towards smaller values they come last.
std::vector<NativeRowSet::Beyond> NativeRowSet::beyond(const std::vector<RawValue>& parts, bool forward) const
{
    int last = static_cast<int>(layout_.key.size()) - 1;
    // Under a unique primary index no other record shares a key without
    // nulls, so the row id tie-break cannot find one: skip that part.
    if (last > 0 && layout_.keyIsPrimary && !layout_.rowid.empty() && layout_.primary >= 0 &&
        layout_.indexes[static_cast<std::size_t>(layout_.primary)].def.unique) {
        bool anyNull = false;
        for (int j = 0; j < last; ++j) anyNull = anyNull || parts[static_cast<std::size_t>(j)].type == RawValue::Type::Null;
        if (!anyNull) --last;
    }
    auto term = [](const KeyColumn& c) { return c.collation.empty() ? c.sql : c.sql + " COLLATE " + c.collation; };
    std::vector<Beyond> out;
    for (int level = last; level >= 0; --level) {
        const KeyColumn& k = layout_.key[static_cast<std::size_t>(level)];
        bool isNull = parts[static_cast<std::size_t>(level)].type == RawValue::Type::Null;
        bool towardsLarger = forward != k.descending;
        std::vector<std::string> conditions;
        if (towardsLarger)
            conditions.push_back(isNull ? term(k) + " IS NOT NULL" : term(k) + " > ?");
        else if (!isNull)
            conditions = {term(k) + " < ?", term(k) + " IS NULL"};
        for (const auto& condition : conditions) {
            std::string where = " WHERE ";
            for (int j = 0; j < level; ++j) where += term(layout_.key[static_cast<std::size_t>(j)]) + " IS ? AND ";
            out.push_back(Beyond{where + condition, level, condition.back() == '?'});
        }
    }
    return out;
}

// Binds a part's key values from position 1; returns the next free position.
int NativeRowSet::bindBeyond(Statement& s, const Beyond& b, const std::vector<RawValue>& parts) const
{
    int pos = 1;
    for (int j = 0; j < b.level; ++j) bindRaw(s, pos++, parts[static_cast<std::size_t>(j)]);
    if (b.bindsLevel) bindRaw(s, pos++, parts[static_cast<std::size_t>(b.level)]);
    return pos;
}

std::optional<Record> NativeRowSet::readAfter(const Record& from) { return readAtDistance(from, 1); }
std::optional<Record> NativeRowSet::readBefore(const Record& from) { return readAtDistance(from, -1); }

std::string NativeRowSet::locateText() const
{
    if (!layout_.rowid.empty()) return " WHERE " + layout_.rowid + " = ?1";
    std::string w;
    for (std::size_t i = 0; i < layout_.key.size(); ++i)
        w += (i ? " AND " : " WHERE ") + layout_.key[i].sql + " = ?" + std::to_string(i + 1);
    return w;
}

void NativeRowSet::bindLocate(Statement& s, const std::vector<RawValue>& parts, int first) const
{
    if (!layout_.rowid.empty()) {
        bindRaw(s, first, parts.back());
        return;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) bindRaw(s, first + static_cast<int>(i), parts[i]);
}

std::optional<Record> NativeRowSet::fetch(const std::vector<RawValue>& parts)
{
    Statement& s = connection().cached(select_ + locateText());
    ResetGuard g(s);
    bindLocate(s, parts, 1);
    return readOne(s);
}

std::optional<Record> NativeRowSet::readKey(std::string_view key) { return fetch(keyParts(key)); }

std::optional<Record> NativeRowSet::fetchByPrimaryKey(const std::vector<Value>& values,
                                                      const std::vector<Value>* original,
                                                      const std::vector<RawValue>& parts)
{
    Statement& s = connection().cached(select_ + locateText());
    ResetGuard g(s);
    const IndexInfo& pk = layout_.indexes[static_cast<std::size_t>(layout_.primary)];
    for (std::size_t i = 0; i < pk.def.fields.size(); ++i) {
        auto at = static_cast<std::size_t>(fieldIndex(pk.def.fields[i].name));
        if (original && values[at] == (*original)[at])
            bindRaw(s, static_cast<int>(i + 1), parts[i]);
        else
            bindValue(s, static_cast<int>(i + 1), values[at], layout_.fields[at]);
    }
    return readOne(s);
}

void NativeRowSet::requirePrimaryValues(const std::vector<Value>& values, const std::vector<Value>* before) const
{
    if (layout_.primary < 0) return;
    const IndexInfo& pk = layout_.indexes[static_cast<std::size_t>(layout_.primary)];
    if (pk.origin == "rowid") return;  // SQLite numbers an empty row id itself
    for (const auto& f : pk.def.fields) {
        int i = fieldIndex(f.name);
        if (i < 0) continue;
        auto at = static_cast<std::size_t>(i);
        // A null that another program stored is left alone until it is changed.
        if (values[at].isNull() && !(before && (*before)[at] == values[at]))
            fail(ErrorCode::NullInPrimaryKey, "The field " + quote(f.name) + " is part of the primary index " +
                                                  quote(pk.def.name) + " and must hold a value.");
    }
}

// Turns a refusal of a UNIQUE or NOT NULL rule into the engine's error,
// naming the index or the field.
void NativeRowSet::constraintFailed(const std::vector<Value>&) const
{
    int rc = conn_->lastFailure();
    const std::string& msg = conn_->lastFailureText();
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
        std::string which;
        std::size_t listed = 1 + static_cast<std::size_t>(std::count(msg.begin(), msg.end(), ','));
        for (const auto& idx : layout_.indexes) {
            if (!idx.def.unique || idx.def.fields.size() != listed) continue;
            bool all = true;
            for (const auto& f : idx.def.fields)
                if (msg.find(layout_.name + "." + f.name) == std::string::npos) all = false;
            if (all) {
                which = idx.def.name;
                break;
            }
        }
        fail(ErrorCode::DuplicateValue,
             "The record cannot be stored: another record of " + quote(layout_.name) + " has the same value" +
                 (which.empty() ? " (" + msg + ")." : " in the index " + quote(which) + ", which allows no duplicates."));
    }
    if (rc == SQLITE_CONSTRAINT_NOTNULL) {
        auto dot = msg.rfind('.');
        std::string field = dot == std::string::npos ? msg : msg.substr(dot + 1);
        fail(ErrorCode::NullInPrimaryKey, "The field " + quote(field) + " of " + quote(layout_.name) + " must hold a value.");
    }
    fail(ErrorCode::InvalidArgument, "The record cannot be stored: a rule of " + quote(layout_.name) +
                                         " refuses it (" + msg + ").");
}

// The next value of a counter field: the one kept in MSysCounters, or, in a
// file that has none yet, max + 1 worked out once. Inside a group the value is
// read once per transaction and kept here until the group commits.
std::int64_t NativeRowSet::counterNext(std::size_t field)
{
    if (groupOpen_ && groupCounters_[field]) return *groupCounters_[field];
    Connection& c = connection();
    const std::string& name = layout_.fields[field].name;
    std::optional<std::int64_t> next = readCounter(c, layout_.name, name);
    if (!next) {
        Statement& max = c.cached("SELECT coalesce(max(" + quoteId(name) + "), 0) + 1 FROM " + quoteId(layout_.name));
        ResetGuard g(max);
        max.step();
        next = max.columnInt(0);
    }
    if (groupOpen_) groupCounters_[field] = next;
    return *next;
}

// The lowest row id a new record may take, when the table's last record was
// deleted (SQLite would hand its row id, and so its bookmark, to the next
// record); nothing otherwise.
std::optional<std::int64_t> NativeRowSet::rowidMark()
{
    if (layout_.rowid.empty()) return std::nullopt;
    if (groupOpen_ && groupMarkRead_) return groupMark_;
    std::optional<std::int64_t> mark = readCounter(connection(), layout_.name, rowidCounter);
    if (groupOpen_) {
        groupMarkRead_ = true;
        groupMark_ = mark;
    }
    return mark;
}

void NativeRowSet::writeGroupCounters()
{
    for (std::size_t i = 0; i < groupCounters_.size(); ++i)
        if (groupCounters_[i]) writeCounter(connection(), layout_.name, layout_.fields[i].name, *groupCounters_[i]);
}

// The INSERT for a set of columns (and the row id when it is given), prepared
// once per set: an import writes the same columns record after record.
Statement& NativeRowSet::insertStatement(const std::vector<std::size_t>& used, bool withRowid)
{
    std::string& mask = insertMask_;
    mask.assign(layout_.fields.size() + 1, '0');
    for (auto i : used) mask[i] = '1';
    mask.back() = withRowid ? '1' : '0';
    if (lastInsert_ && mask == lastInsertMask_) return *lastInsert_;
    auto it = inserts_.find(mask);
    if (it != inserts_.end()) {
        lastInsertMask_ = mask;
        lastInsert_ = it->second;
        return *it->second;
    }
    std::string cols, marks;
    if (withRowid) {
        cols = layout_.rowid;
        marks = "?";
    }
    for (auto i : used) {
        cols += (cols.empty() ? "" : ", ") + quoteId(layout_.fields[i].name);
        marks += marks.empty() ? "?" : ", ?";
    }
    std::string sql = "INSERT INTO " + quoteId(layout_.name) +
                      (cols.empty() ? std::string(" DEFAULT VALUES") : " (" + cols + ") VALUES (" + marks + ")");
    Statement& st = connection().cached(sql);
    inserts_.emplace(mask, &st);
    lastInsertMask_ = mask;
    lastInsert_ = &st;
    return st;
}

// Whether a new record reads back exactly as it was written, so that an
// append in a group can skip the read-back: a table keyed by its row id whose every
// field Orvane made (declared types of its own, no defaults) and that no
// trigger changes.
bool NativeRowSet::storesAsGiven()
{
    // The key must be the row id alone: a primary index's columns in the key
    // are stored encodings, which only a read gives.
    if (layout_.rowid.empty() || layout_.key.size() != 1) return false;
    Connection& c = connection();
    std::map<std::string, FieldDef> recorded = recordedFields(c, layout_.name);
    for (const auto& f : layout_.fields) {
        auto it = recorded.find(upperAscii(f.name));
        if (it == recorded.end() || it->second.type != f.type) return false;
    }
    Statement& triggers = c.cached("SELECT 1 FROM sqlite_schema WHERE type='trigger' AND tbl_name=?1 COLLATE NOCASE");
    ResetGuard g(triggers);
    triggers.bindText(1, layout_.name);
    return !triggers.step();
}

// The record just written, from its values: what the read-back would give.
// Dates are kept to the second, as they are stored.
Record NativeRowSet::recordAsStored(std::int64_t rowid, const std::vector<Value>& values) const
{
    Record r;
    appendIntegerKey(r.key, rowid);
    r.values = values;
    for (auto& v : r.values) {
        // A whole day (a date alone) is stored and read back exactly.
        if (v.kind() != Value::Kind::DateTime || v.asDateTime().serial == std::trunc(v.asDateTime().serial)) continue;
        DateTime back;
        if (parseDateTime(storedDateText(v.asDateTime()), back)) v = Value::dateTime(back);
    }
    return r;
}

Record NativeRowSet::insertRecord(const std::vector<Value>& input)
{
    Connection& c = connection();
    if (group_.on() && !groupOpen_) {
        // One transaction for the group. Its appends need no savepoint each:
        // the INSERT is their one write, and SQLite undoes a refused statement
        // alone; counters taken are kept here and written when it commits.
        c.requireWritable();
        c.exec("BEGIN IMMEDIATE");
        groupOpen_ = true;
        groupMutex_ = sqlite3_db_mutex(c.handle());
        sqlite3_mutex_enter(groupMutex_);
        groupCounters_.assign(layout_.fields.size(), std::nullopt);
        groupMarkRead_ = false;
        groupStoresAsGiven_ = storesAsGiven();
    }
    std::optional<WriteTransaction> tx;
    if (!groupOpen_) tx.emplace(c);

    // Counters, and a row id that must not be reused, are bound beside the
    // input; the values are copied only where a rule must see them filled
    // in (a primary index, a row-id field).
    std::vector<std::pair<std::size_t, std::int64_t>>& counters = insertCounters_;
    counters.clear();
    for (std::size_t i = 0; i < layout_.fields.size(); ++i)
        if (layout_.fields[i].isCounter()) counters.emplace_back(i, counterNext(i));
    std::optional<std::int64_t> rowid;
    int rowidField = -1;
    const std::optional<std::int64_t> mark = rowidMark();
    if (mark) {
        Statement& max = c.cached("SELECT coalesce(max(" + layout_.rowid + "), 0) + 1 FROM " + quoteId(layout_.name));
        ResetGuard g(max);
        max.step();
        rowid = std::max(*mark, max.columnInt(0));
        // A table whose row id is a field of its own (INTEGER PRIMARY KEY)
        // takes it there, unless the record gives it.
        if (layout_.primary >= 0 && layout_.indexes[static_cast<std::size_t>(layout_.primary)].origin == "rowid") {
            int alias = fieldIndex(layout_.indexes[static_cast<std::size_t>(layout_.primary)].def.fields.at(0).name);
            if (alias >= 0 && input[static_cast<std::size_t>(alias)].isNull())
                rowidField = alias;
            else
                rowid.reset();
        }
    }
    const std::vector<Value>* values = &input;
    std::vector<Value> filled;
    bool bindCounters = !counters.empty();
    if ((layout_.primary >= 0 && !counters.empty()) || rowidField >= 0) {
        filled = input;
        for (const auto& [field, next] : counters) filled[field] = Value::integer(next);
        if (rowidField >= 0) filled[static_cast<std::size_t>(rowidField)] = Value::integer(*rowid);
        values = &filled;
        rowid.reset();  // bound as the field
        bindCounters = false;
    }
    requirePrimaryValues(*values, nullptr);
    std::vector<std::size_t>& used = insertUsed_;
    used.clear();
    std::size_t nextCounter = 0;
    for (std::size_t i = 0; i < values->size(); ++i) {
        bool counted = bindCounters && nextCounter < counters.size() && counters[nextCounter].first == i;
        if (counted) ++nextCounter;
        if (counted || !(*values)[i].isNull()) used.push_back(i);  // null columns keep the column's default
    }
    Statement& ins = insertStatement(used, rowid.has_value());
    insertTexts_.resize(layout_.fields.size());
    {
        // The texts are bound without a copy: values and insertTexts_ stay
        // as they are until the guard resets the statement.
        ResetGuard g(ins);
        int pos = 1;
        if (rowid) ins.bindInt(pos++, *rowid);
        std::size_t k = 0;
        for (auto i : used) {
            if (bindCounters && k < counters.size() && counters[k].first == i)
                ins.bindInt(pos++, counters[k++].second);
            else
                bindValue(ins, pos++, (*values)[i], layout_.fields[i], &insertTexts_[i]);
        }
        try {
            ins.run(insertContext_);
        } catch (const Error&) {
            if ((c.lastFailure() & 0xff) == SQLITE_CONSTRAINT) constraintFailed(*values);
            throw;
        }
    }
    // Taken before the bookkeeping below, whose writes have row ids of their own.
    const std::int64_t newRowid = sqlite3_last_insert_rowid(c.handle());
    if (groupOpen_) {
        for (const auto& [field, next] : counters) groupCounters_[field] = next + 1;
    } else {
        for (const auto& [field, next] : counters) writeCounter(c, layout_.name, layout_.fields[field].name, next + 1);
    }
    if (mark && newRowid >= *mark) {
        // The new record lies past the mark now, and max + 1 keeps beyond it.
        // (A row id the record gave itself may lie below it: the mark stays.)
        forgetCounter(c, layout_.name, rowidCounter);
        groupMark_.reset();
    }
    std::optional<Record> stored;
    if (groupOpen_ && groupStoresAsGiven_) {
        stored = recordAsStored(newRowid, *values);
        for (const auto& [field, next] : counters) stored->values[field] = Value::integer(next);
    } else if (!layout_.rowid.empty()) {
        Statement& s = c.cached(select_ + " WHERE " + layout_.rowid + " = ?1");
        ResetGuard g(s);
        s.bindInt(1, newRowid);
        stored = readOne(s);
    } else {
        stored = fetchByPrimaryKey(*values, nullptr, {});
    }
    if (!stored) fail(ErrorCode::Internal, "The new record of " + quote(layout_.name) + " could not be read back.");
    if (tx) tx->commit();
    if (groupOpen_ && group_.add()) commitGroup();
    return std::move(*stored);
}

Record NativeRowSet::updateRecord(const Record& original, const std::vector<Value>& values)
{
    Connection& c = connection();
    std::vector<RawValue> parts = keyParts(original.key);
    WriteTransaction tx(c);
    auto current = fetch(parts);
    if (!current)
        fail(ErrorCode::RecordDeleted, "The record was deleted by another user or program after you read it; "
                                       "your changes were not stored.");
    if (current->values != original.values)
        fail(ErrorCode::RecordChanged, "The record was changed by another user or program after you read it; "
                                       "your changes were not stored. Move to the record again to see its values.");
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == original.values[i]) continue;
        if (layout_.fields[i].isCounter())
            fail(ErrorCode::CounterNotUpdatable,
                 "The field " + quote(layout_.fields[i].name) + " is a counter; its value cannot be changed.");
        changed.push_back(i);
    }
    if (changed.empty()) {
        tx.commit();
        return *current;
    }
    requirePrimaryValues(values, &original.values);
    std::string sets;
    for (auto i : changed) sets += (sets.empty() ? "" : ", ") + quoteId(layout_.fields[i].name) + " = ?";
    int first = static_cast<int>(changed.size()) + 1;
    std::string where;
    if (!layout_.rowid.empty()) {
        where = " WHERE " + layout_.rowid + " = ?";
    } else {
        for (std::size_t i = 0; i < layout_.key.size(); ++i) where += (i ? " AND " : " WHERE ") + layout_.key[i].sql + " = ?";
    }
    Statement& up = c.cached("UPDATE " + quoteId(layout_.name) + " SET " + sets + where);
    {
        ResetGuard g(up);
        for (std::size_t p = 0; p < changed.size(); ++p)
            bindValue(up, static_cast<int>(p + 1), values[changed[p]], layout_.fields[changed[p]]);
        bindLocate(up, parts, first);
        try {
            up.run("Storing a record of " + quote(layout_.name));
        } catch (const Error&) {
            if ((c.lastFailure() & 0xff) == SQLITE_CONSTRAINT) constraintFailed(values);
            throw;
        }
    }
    std::optional<Record> stored;
    if (!layout_.rowid.empty()) {
        stored = fetch(parts);
    } else {
        // The key of a table without row ids is its primary key, which may have changed.
        stored = fetchByPrimaryKey(values, &original.values, parts);
    }
    if (!stored) fail(ErrorCode::Internal, "The record of " + quote(layout_.name) + " could not be read back.");
    tx.commit();
    return *stored;
}

void NativeRowSet::deleteRecord(const Record& original)
{
    Connection& c = connection();
    std::vector<RawValue> parts = keyParts(original.key);
    WriteTransaction tx(c);
    if (!fetch(parts)) fail(ErrorCode::RecordDeleted, "The record was already deleted by another user or program.");
    Statement& del = c.cached("DELETE FROM " + quoteId(layout_.name) + locateText());
    {
        ResetGuard g(del);
        bindLocate(del, parts, 1);
        del.run("Deleting a record of " + quote(layout_.name));
    }
    if (!layout_.rowid.empty()) {
        // The last record's row id would go to the next new record: keep a
        // mark past it, so that a bookmark of the deleted record never finds
        // another one.
        std::int64_t deleted = parts.back().i;
        Statement& max = c.cached("SELECT coalesce(max(" + layout_.rowid + "), 0) FROM " + quoteId(layout_.name));
        ResetGuard g(max);
        max.step();
        if (max.columnInt(0) < deleted) {
            std::optional<std::int64_t> mark = readCounter(c, layout_.name, rowidCounter);
            if (!mark || *mark <= deleted) writeCounter(c, layout_.name, rowidCounter, deleted + 1);
        }
        groupMarkRead_ = false;
    }
    tx.commit();
}

} // namespace orvane::engine::native
