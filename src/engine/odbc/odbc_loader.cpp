// The loader: records are gathered into batches and each batch goes to
// the server in one call: on PostgreSQL as one array parameter per column
// (INSERT ... SELECT FROM unnest), elsewhere as arrays of parameter sets
// (array-bound inserts) of a multi-row INSERT. Records with a null counter
// go through an INSERT without the counter columns, so that the server
// numbers them. On PostgreSQL a batch is sent while the next one is
// gathered: the server inserts one batch while the source is read and the
// next batch's arrays are written.
#include "engine/odbc/odbc_loader.h"

#include <algorithm>
#include <future>
#include <map>

#include "engine/odbc/pg_array_text.h"
#include "engine/value_rules.h"

namespace orvane::engine::odbc {
namespace {

class OdbcLoader : public TableLoader {
public:
    OdbcLoader(std::shared_ptr<Connection> c, TableRef t, std::vector<Column> columns)
        : conn_(std::move(c)), table_(std::move(t)), columns_(std::move(columns)),
          context_("Loading records into " + quote(table_.name))
    {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (!columns_[i].hidden) fields_.push_back(i);
            else if (columns_[i].def.name == rowColumn) rowColumn_ = static_cast<int>(i);
        }
        conn_->begin();
        if (rowColumn_ >= 0 && conn_->isPostgres()) numberRowsIfEmpty();
    }

    ~OdbcLoader() override
    {
        // A batch still being sent ends before the rollback; its failure no longer matters.
        if (sending_.valid()) try { sending_.get(); } catch (...) {}
        if (!done_) conn_->rollback();
    }

    void add(const std::vector<Value>& values) override
    {
        bool numbered = false;
        for (std::size_t f = 0; f < fields_.size() && f < values.size(); ++f)
            numbered = numbered || (columns_[fields_[f]].def.isCounter() && values[f].isNull());
        if (numbered != numbered_ || pendingRows_ == batchRows || pending_.size() >= batchValues || pendingBytes_ > batchBytes) flush();
        numbered_ = numbered;
        for (std::size_t f = 0; f < fields_.size(); ++f) {
            const Column& c = columns_[fields_[f]];
            if (numbered && c.def.isCounter()) continue;
            Value v = f < values.size() ? coerceToField(values[f], c.def) : Value();
            if (v.kind() == Value::Kind::Text) pendingBytes_ += 2 * v.asText().size();
            else if (v.kind() == Value::Kind::Bytes) pendingBytes_ += v.asBytes().size();
            pending_.push_back({std::move(v), c.sqlType, c.size, c.digits});
        }
        if (!rowUnique_.empty()) {
            const Column& c = columns_[static_cast<std::size_t>(rowColumn_)];
            pending_.push_back({Value::integer(nextRow_++), c.sqlType, c.size, c.digits});
        }
        ++pendingRows_;
    }

    void commit() override
    {
        flush();
        awaitSent();
        // Counters loaded with their numbers: the server's next number follows them.
        if (conn_->isPostgres())
            for (std::size_t f : fields_) {
                const Column& c = columns_[f];
                if (!c.def.isCounter()) continue;
                auto s = conn_->statement();
                std::string col = conn_->quoteName(c.def.name);
                s->execDirect("SELECT setval(pg_get_serial_sequence(?, ?), COALESCE(MAX(" + col + "), 0) + 1, false) FROM " +
                                  qualifiedName(*conn_, table_),
                              {{Value::text(qualifiedName(*conn_, table_)), SQL_WVARCHAR, 0, 0},
                               {Value::text(c.def.name), SQL_WVARCHAR, 0, 0}},
                              context_);
            }
        if (!rowUnique_.empty()) {
            // The row column's index, made once over every record, and its next number.
            auto s = conn_->statement();
            const std::string table = qualifiedName(*conn_, table_);
            s->execDirect("ALTER TABLE " + table + " ADD CONSTRAINT " + conn_->quoteName(rowUnique_) + " UNIQUE (" +
                              conn_->quoteName(rowColumn) + ")",
                          {}, context_);
            s->execDirect("SELECT setval(pg_get_serial_sequence(?, ?), ?, false)",
                          {{Value::text(table), SQL_WVARCHAR, 0, 0}, {Value::text(std::string(rowColumn)), SQL_WVARCHAR, 0, 0},
                           {Value::integer(nextRow_), SQL_BIGINT, 0, 0}},
                          context_);
        }
        conn_->commit();
        done_ = true;
    }

private:
    // A batch is large, as each statement costs the server more than its
    // rows do (a copy of a million records took a fifth less time with
    // batches of 32,768 records than of 8,192), but bounded in values so
    // that wide records keep memory within a few tens of megabytes.
    static constexpr int batchRows = 65536;
    static constexpr std::size_t batchValues = 131072;

    // Into an empty table that Orvane made, the loader numbers the row
    // column itself and its unique index is made again at the end, over
    // every record at once: one index build instead of an index insert and
    // a sequence call per record. All of it is inside the load's transaction.
    void numberRowsIfEmpty()
    {
        const std::string table = qualifiedName(*conn_, table_);
        auto s = conn_->statement();
        s->execDirect("SELECT 1 FROM " + table + " LIMIT 1", {}, context_);
        bool empty = !s->fetch(context_);
        s->closeCursor();
        if (!empty) return;
        s->execDirect("SELECT c.conname FROM pg_constraint c JOIN pg_attribute a ON a.attrelid = c.conrelid AND"
                      " c.conkey = ARRAY[a.attnum] WHERE c.conrelid = CAST(? AS regclass) AND c.contype = 'u' AND"
                      " a.attname = ?",
                      {{Value::text(table), SQL_WVARCHAR, 0, 0}, {Value::text(std::string(rowColumn)), SQL_WVARCHAR, 0, 0}},
                      context_);
        std::string name = s->fetch(context_) ? s->getText(1, context_) : std::string();
        s->closeCursor();
        if (name.empty()) return;
        s->execDirect("ALTER TABLE " + table + " DROP CONSTRAINT " + conn_->quoteName(name), {}, context_);
        rowUnique_ = name;
    }
    static constexpr std::size_t batchBytes = 16u << 20;  // of text and binary values, before they are sent

    // Sends the pending records: whole groups of the multi-row INSERT in one
    // call, the rest through the one-record INSERT, also in one call.
    void flush()
    {
        if (pendingRows_ == 0) return;
        const std::size_t columns = pendingRows_ ? pending_.size() / static_cast<std::size_t>(pendingRows_) : 0;
        if (columns == 0) {
            awaitSent();
            statement(numbered_, pendingRows_).execute({}, context_);
        } else if (conn_->isPostgres()) {
            // Each column one array: psqlODBC writes parameters into the
            // statement's text, which the server would parse value by value.
            std::vector<Statement::Param> arrays;
            for (std::size_t c = 0; c < columns; ++c)
                arrays.push_back({Value::text(arrayLiteral(pending_, c, columns)), SQL_WLONGVARCHAR, 0, 0});
            // One call on the connection at a time: the batch before ends first.
            awaitSent();
            Statement& s = unnestStatement(numbered_);
            sending_ = std::async(std::launch::async, [this, &s, arrays = std::move(arrays)] { s.execute(arrays, context_); });
        } else {
            const int group = std::max(1, std::min(64, 30000 / static_cast<int>(columns)));
            const std::size_t whole = static_cast<std::size_t>(pendingRows_ / group * group) * columns;
            if (whole > 0)
                statement(numbered_, group)
                    .executeRows(std::vector<Statement::Param>(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole)),
                                 columns, static_cast<std::size_t>(group), context_);
            if (whole < pending_.size())
                statement(numbered_, 1)
                    .executeRows(std::vector<Statement::Param>(pending_.begin() + static_cast<std::ptrdiff_t>(whole), pending_.end()),
                                 columns, 1, context_);
        }
        pending_.clear();
        pendingRows_ = 0;
        pendingBytes_ = 0;
    }

    // Waits for the batch being sent, and passes on its failure.
    void awaitSent()
    {
        if (sending_.valid()) sending_.get();
    }

    // The columns an INSERT names, in the order of each record's parameters.
    std::vector<const Column*> inserted(bool numbered) const
    {
        std::vector<const Column*> out;
        for (std::size_t f : fields_)
            if (!(numbered && columns_[f].def.isCounter())) out.push_back(&columns_[f]);
        if (!rowUnique_.empty()) out.push_back(&columns_[static_cast<std::size_t>(rowColumn_)]);
        return out;
    }

    // INSERT ... SELECT * FROM unnest(?, ...) with one array of each column's values.
    Statement& unnestStatement(bool numbered)
    {
        auto& s = statements_[{numbered, 0}];
        if (!s) {
            std::string names, arrays;
            for (const Column* c : inserted(numbered)) {
                names += (names.empty() ? "" : ", ") + conn_->quoteName(c->def.name);
                arrays += (arrays.empty() ? "CAST(? AS " : ", CAST(? AS ") + conn_->quoteName(c->typeName) + "[])";
            }
            s = conn_->statement();
            s->prepare("INSERT INTO " + qualifiedName(*conn_, table_) + " (" + names + ") SELECT * FROM unnest(" + arrays + ")",
                       context_);
        }
        return *s;
    }

    // The INSERT of `rows` records, prepared once for each shape.
    Statement& statement(bool numbered, int rows)
    {
        auto& s = statements_[{numbered, rows}];
        if (!s) {
            std::string names, marks;
            for (const Column* c : inserted(numbered)) {
                names += (names.empty() ? "" : ", ") + conn_->quoteName(c->def.name);
                marks += marks.empty() ? "?" : ", ?";
            }
            std::string sql;
            if (names.empty()) {
                sql = "INSERT INTO " + qualifiedName(*conn_, table_) + " DEFAULT VALUES";
                for (int r = 1; r < rows; ++r) sql += "; INSERT INTO " + qualifiedName(*conn_, table_) + " DEFAULT VALUES";
            } else {
                sql = "INSERT INTO " + qualifiedName(*conn_, table_) + " (" + names + ") VALUES ";
                for (int r = 0; r < rows; ++r) sql += (r ? ", (" : "(") + marks + ")";
            }
            s = conn_->statement();
            s->prepare(sql, context_);
        }
        return *s;
    }

    std::shared_ptr<Connection> conn_;
    TableRef table_;
    std::vector<Column> columns_;
    std::vector<std::size_t> fields_;  // the columns that are fields, in field order
    int rowColumn_ = -1;               // the hidden row column, if the table has one
    std::string rowUnique_;            // its unique constraint, while the loader numbers it
    std::int64_t nextRow_ = 1;
    std::string context_;
    std::map<std::pair<bool, int>, std::unique_ptr<Statement>> statements_;
    std::vector<Statement::Param> pending_;
    int pendingRows_ = 0;
    std::size_t pendingBytes_ = 0;
    bool numbered_ = false;
    bool done_ = false;
    std::future<void> sending_;  // the PostgreSQL batch on its way to the server
};

} // namespace

std::unique_ptr<TableLoader> makeLoader(std::shared_ptr<Connection> connection, TableRef table,
                                        std::vector<Column> columns)
{
    return std::make_unique<OdbcLoader>(std::move(connection), std::move(table), std::move(columns));
}

} // namespace orvane::engine::odbc
