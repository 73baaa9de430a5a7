// One transaction, one prepared INSERT, many rows.
#include "engine/native/bulk_load.h"

#include <sqlite3.h>

#include "engine/error.h"
#include "engine/native/native_database.h"
#include "engine/native/sqlite_connection.h"
#include "engine/native/system_tables.h"
#include "engine/native/table_catalog.h"
#include "engine/native/value_codec.h"
#include "engine/value_rules.h"

namespace orvane::engine::native {

struct BulkLoader::State {
    Connection& conn;
    TableLayout layout;
    WriteTransaction tx;
    std::unique_ptr<Statement> insert;
    std::vector<std::int64_t> nextCounter;  // per field; 0 for fields that do not count
    std::vector<int> primaryFields;         // fields that must hold a value
    State(Connection& c, const std::string& table) : conn(c), layout(readLayout(c, table)), tx(c) {}
};

BulkLoader::BulkLoader(Database& db, const std::string& table)
{
    auto* native = dynamic_cast<NativeDatabase*>(&db);
    if (!native) fail(ErrorCode::InvalidArgument, "Rows can be bulk-loaded only into a native database.");
    Connection& c = native->connection();
    c.requireWritable();
    state_ = std::make_unique<State>(c, table);
    const TableLayout& t = state_->layout;
    std::string cols, marks;
    for (std::size_t i = 0; i < t.fields.size(); ++i) {
        cols += (i ? ", " : "") + quoteId(t.fields[i].name);
        marks += i ? ", ?" : "?";
    }
    state_->insert = std::make_unique<Statement>(c, "INSERT INTO " + quoteId(t.name) + " (" + cols + ") VALUES (" + marks + ")");
    state_->nextCounter.assign(t.fields.size(), 0);
    for (std::size_t i = 0; i < t.fields.size(); ++i) {
        if (!t.fields[i].isCounter()) continue;
        if (auto kept = readCounter(c, t.name, t.fields[i].name)) {
            state_->nextCounter[i] = *kept;
            continue;
        }
        Statement next(c, "SELECT coalesce(max(" + quoteId(t.fields[i].name) + "), 0) + 1 FROM " + quoteId(t.name));
        next.step();
        state_->nextCounter[i] = next.columnInt(0);
    }
    if (t.primary >= 0 && t.indexes[static_cast<std::size_t>(t.primary)].origin != "rowid")
        for (const auto& f : t.indexes[static_cast<std::size_t>(t.primary)].def.fields)
            for (std::size_t i = 0; i < t.fields.size(); ++i)
                if (t.fields[i].name == f.name) state_->primaryFields.push_back(static_cast<int>(i));
}

BulkLoader::~BulkLoader() = default;

void BulkLoader::add(const std::vector<Value>& values)
{
    if (!state_) fail(ErrorCode::InvalidArgument, "The bulk load has already been committed.");
    const TableLayout& t = state_->layout;
    if (values.size() != t.fields.size())
        fail(ErrorCode::InvalidArgument, "A row for " + quote(t.name) + " needs " + std::to_string(t.fields.size()) +
                                             " values, not " + std::to_string(values.size()) + ".");
    Statement& ins = *state_->insert;
    ResetGuard g(ins);
    std::vector<Value> stored(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        stored[i] = coerceToField(values[i], t.fields[i]);
        if (t.fields[i].isCounter()) {
            if (stored[i].isNull()) stored[i] = Value::integer(state_->nextCounter[i]);
            state_->nextCounter[i] = std::max(state_->nextCounter[i], stored[i].asInteger() + 1);
        }
    }
    for (int i : state_->primaryFields)
        if (stored[static_cast<std::size_t>(i)].isNull())
            fail(ErrorCode::NullInPrimaryKey, "The field " + quote(t.fields[static_cast<std::size_t>(i)].name) +
                                                  " is part of the primary index and must hold a value.");
    for (std::size_t i = 0; i < stored.size(); ++i) bindValue(ins, static_cast<int>(i + 1), stored[i], t.fields[i]);
    try {
        ins.run("Loading rows into " + quote(t.name));
    } catch (const Error&) {
        int rc = state_->conn.lastFailure();
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            fail(ErrorCode::DuplicateValue, "A row for " + quote(t.name) + " repeats a value that an index allows once (" +
                                                state_->conn.lastFailureText() + ").");
        throw;
    }
    ++added_;
}

void BulkLoader::commit()
{
    if (!state_) return;
    state_->insert.reset();
    const TableLayout& t = state_->layout;
    for (std::size_t i = 0; i < t.fields.size(); ++i)
        if (t.fields[i].isCounter()) writeCounter(state_->conn, t.name, t.fields[i].name, state_->nextCounter[i]);
    state_->tx.commit();
    state_.reset();
}

} // namespace orvane::engine::native
