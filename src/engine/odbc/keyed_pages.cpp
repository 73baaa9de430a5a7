// The SQL of a keyed table's pages, and reading them on one connection.
#include "engine/odbc/keyed_pages.h"

namespace orvane::engine::odbc {
namespace {

Statement::Param keyParam(const Column& c, const Value& v) { return {v, c.sqlType, c.size, c.digits}; }

} // namespace

std::string KeyedTable::compare(const std::vector<Value>& values, const char* op, const char* lastOp,
                                std::vector<Statement::Param>& params) const
{
    std::string where;
    for (std::size_t level = 0; level < key.size(); ++level) {
        where += level ? " OR (" : "(";
        for (std::size_t j = 0; j < level; ++j) {
            where += keyNames[j] + " = ? AND ";
            params.push_back(keyParam(columns[static_cast<std::size_t>(key[j])], values[j]));
        }
        where += keyNames[level] + " " + (level + 1 == key.size() ? lastOp : op) + " ?)";
        params.push_back(keyParam(columns[static_cast<std::size_t>(key[level])], values[level]));
    }
    return where;
}

std::string KeyedTable::beyond(const std::vector<Value>& values, bool forward, std::vector<Statement::Param>& params) const
{
    return compare(values, forward ? ">" : "<", forward ? ">" : "<", params);
}

std::string KeyedTable::upTo(const std::vector<Value>& values, std::vector<Statement::Param>& params) const
{
    return compare(values, "<", "<=", params);
}

PageReader::PageReader(const Connection& c, const KeyedTable& table) : c_(c), t_(table)
{
    for (const auto& col : t_.columns)
        shapes_.push_back({col.def.type, col.def.type == type::Text ? static_cast<SQLULEN>(col.def.size) : 0});
}

PageReader::~PageReader() = default;

PageReader::Prepared& PageReader::prepared(const std::string& sql, bool inBlocks)
{
    // The same text read row by row is another statement: a block's binding stays with its statement.
    Prepared& p = statements_[(inBlocks ? "B" : "R") + sql];
    if (!p.statement) {
        p.statement = c_.statement();
        p.statement->prepare(sql, t_.context);
        if (inBlocks) p.block = std::make_unique<RowBlock>(c_, *p.statement, shapes_, 1000);
    }
    return p;
}

std::size_t PageReader::read(const std::vector<Value>* after, const std::vector<Value>* upTo, int limit,
                             const std::function<bool(Record&)>& visit, const Condition* also)
{
    stopped_ = false;
    std::size_t rows = 0;
    std::vector<Value> resume;  // where a page cut short goes on
    for (;;) {
        std::vector<Statement::Param> params;
        std::string where;
        if (after) where = t_.beyond(*after, true, params);
        auto andAlso = [&](const std::string& condition) {
            where = where.empty() ? condition : "(" + where + ") AND (" + condition + ")";
        };
        if (upTo) andAlso(t_.upTo(*upTo, params));
        if (also) {
            andAlso(also->sql);
            params.insert(params.end(), also->params.begin(), also->params.end());
        }
        std::string sql = t_.select + (where.empty() ? "" : " WHERE " + where) + t_.order;
        if (limit > 0) sql = c_.limited(sql, limit - static_cast<int>(rows));
        const bool inBlocks = inBlocks_;
        Prepared& p = prepared(sql, inBlocks);
        Statement& s = *p.statement;
        s.execute(params, t_.context);
        bool cut = false;
        auto visited = [&](Record& r) {
            ++rows;
            lastKey_ = r.key;
            if (visit(r)) return true;
            stopped_ = true;
            s.closeCursor();
            return false;
        };
        if (inBlocks) {
            for (std::size_t n; !cut && (n = p.block->fetch(t_.context)) > 0;)
                for (std::size_t r = 0; r < n; ++r) {
                    if (!t_.fill(row_, scratch_, [&](int col) { return p.block->get(r, col, t_.context); })) {
                        cut = true;
                        break;
                    }
                    if (!visited(row_)) return rows;
                }
        } else {
            while (s.fetch(t_.context)) {
                t_.fill(row_, scratch_, [&](int col) {
                    return std::optional<Value>(s.get(col, t_.columns[static_cast<std::size_t>(col - 1)].def.type, t_.context));
                });
                if (!visited(row_)) return rows;
            }
        }
        s.closeCursor();
        if (!cut) return rows;
        inBlocks_ = false;
        if (rows > 0) {
            resume = lastKey();
            after = &resume;
        }
    }
}

std::vector<Value> PageReader::lastKey() const
{
    auto values = decodeKey(lastKey_);
    return values ? *values : std::vector<Value>();
}

std::optional<std::vector<Value>> PageReader::keyAt(const std::vector<Value>& after, int offset)
{
    std::vector<Statement::Param> params;
    std::string keys;
    for (const auto& name : t_.keyNames) keys += (keys.empty() ? "" : ", ") + name;
    std::string sql = c_.limited("SELECT " + keys + " FROM " + t_.from + " WHERE " + t_.beyond(after, true, params) + t_.order, 1) +
                      " OFFSET " + std::to_string(offset);
    Prepared& p = prepared(sql, false);
    Statement& s = *p.statement;
    s.execute(params, t_.context);
    std::optional<std::vector<Value>> key;
    if (s.fetch(t_.context)) {
        key.emplace();
        for (std::size_t k = 0; k < t_.key.size(); ++k)
            key->push_back(s.get(static_cast<int>(k) + 1, t_.columns[static_cast<std::size_t>(t_.key[k])].def.type, t_.context));
    }
    s.closeCursor();
    return key;
}

std::optional<Value> PageReader::largestFirst()
{
    Prepared& p = prepared("SELECT MAX(" + t_.keyNames[0] + ") FROM " + t_.from, false);
    Statement& s = *p.statement;
    s.execute({}, t_.context);
    std::optional<Value> largest;
    if (s.fetch(t_.context)) {
        Value v = s.get(1, t_.columns[static_cast<std::size_t>(t_.key[0])].def.type, t_.context);
        if (!v.isNull()) largest = std::move(v);
    }
    s.closeCursor();
    return largest;
}

} // namespace orvane::engine::odbc
