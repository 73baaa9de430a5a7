// The SQL prefilter of a condition. Each node translates to a clause that
// every matching record satisfies, flagged exact when it also excludes every
// record that does not match (with SQL's own three-valued logic). Not needs
// an exact operand; Or needs both sides; And keeps whichever side it can.
#include "engine/expr/sql_filter.h"

#include <cmath>
#include <optional>

#include "engine/datetime.h"
#include "engine/expr/ast.h"
#include "engine/expr/like.h"
#include "engine/expr/text_fold.h"

namespace orvane::engine::expr {
namespace {

struct Part {
    std::string sql;
    std::vector<Value> params;
    bool exact = false;
};

class Translator {
public:
    Translator(const Condition& c, const StorageOf& storageOf, const SqlDialect& dialect)
        : c_(c), storageOf_(storageOf), dialect_(dialect)
    {
    }

    std::optional<Part> node(const Node& n)
    {
        switch (n.kind) {
        case Node::Kind::Binary:
            if (n.op == Op::And) return conjunction(n);
            if (n.op == Op::Or) return disjunction(n);
            if (isComparison(n.op)) return comparison(n);
            if (n.op == Op::Like) return like(n);
            return std::nullopt;
        case Node::Kind::Unary: {
            if (n.op != Op::Not) return std::nullopt;
            auto inner = node(*n.args[0]);
            if (!inner || !inner->exact) return std::nullopt;
            inner->sql = "NOT (" + inner->sql + ")";
            return inner;
        }
        case Node::Kind::IsNull: {
            auto col = column(*n.args[0]);
            if (!col) return std::nullopt;
            return Part{col->sql + (n.negated ? " IS NOT NULL" : " IS NULL"), {}, true};
        }
        case Node::Kind::Between: return between(n);
        case Node::Kind::In: return in(n);
        default: return std::nullopt;
        }
    }

private:
    struct Column {
        std::string sql;
        const FieldDef* field;
        ColumnStorage storage;
    };

    std::optional<Column> column(const Node& n) const
    {
        if (n.kind != Node::Kind::Field) return std::nullopt;
        const auto& fields = c_.fields();
        if (n.field < 0 || static_cast<std::size_t>(n.field) >= fields.size()) return std::nullopt;
        ColumnStorage s = storageOf_(n.field);
        if (s.sql.empty()) return std::nullopt;
        return Column{s.sql, &fields[static_cast<std::size_t>(n.field)], s};
    }

    static bool isNumberField(int t)
    {
        return t == type::Byte || t == type::Integer || t == type::Long || t == type::Currency || t == type::Single ||
               t == type::Double;
    }

    // A literal as the column stores it, for an exact comparison; nothing
    // when the pair cannot be compared exactly in SQL.
    static std::optional<Value> exactParam(const Column& col, const Value& v)
    {
        int t = col.field->type;
        if (v.isNull()) return Value();
        if (isNumberField(t)) {
            double d;
            switch (v.kind()) {
            case Value::Kind::Integer:
                if (t != type::Single) return v;
                d = static_cast<double>(v.asInteger());
                break;
            case Value::Kind::Currency:
                if (v.asCurrency().scaled % Currency::scale == 0 && t != type::Single)
                    return Value::integer(v.asCurrency().scaled / Currency::scale);
                d = static_cast<double>(v.asCurrency().scaled) / Currency::scale;
                break;
            case Value::Kind::Double: d = v.asDouble(); break;
            case Value::Kind::Single: d = v.asSingle(); break;
            default: return std::nullopt;
            }
            // A Single compares at its own precision: its stored double against the literal made a Single.
            if (t == type::Single) d = static_cast<double>(static_cast<float>(d));
            if (!std::isfinite(d)) return std::nullopt;
            return Value::real(d);
        }
        if ((t == type::Text || t == type::Memo) && v.kind() == Value::Kind::Text && isAsciiText(v.asText())) return v;
        if (t == type::DateTime && col.storage.dates == ColumnStorage::Dates::Serial && v.kind() == Value::Kind::DateTime)
            return Value::real(v.asDateTime().serial);
        return std::nullopt;
    }

    static bool isText(const Column& col) { return col.field->type == type::Text || col.field->type == type::Memo; }

    std::string lhs(const Column& col) const { return isText(col) ? dialect_.caseless(col.sql) : col.sql; }
    std::string param() const { return dialect_.parameter(); }

    static const char* opText(Op op)
    {
        switch (op) {
        case Op::Equal: return " = ";
        case Op::NotEqual: return " <> ";
        case Op::Less: return " < ";
        case Op::Greater: return " > ";
        case Op::LessEqual: return " <= ";
        default: return " >= ";
        }
    }


    // Dates kept as text: the day of the literal and of the day after, as
    // stored texts begin. Texts of other programs may differ after the day
    // ('T', fractions, no time), and numbers sort before all text.
    Value dayValue(std::int64_t days) const
    {
        int y, m, d;
        civilFromDays(days, y, m, d);
        return dialect_.dayValue(y, m, d);
    }

    std::optional<Part> isoDateComparison(const Column& col, Op op, const Value& v) const
    {
        if (v.kind() != Value::Kind::DateTime) return std::nullopt;
        CivilDateTime c = splitDateTime(v.asDateTime());
        if (c.year < minYear || c.year > maxYear) return std::nullopt;
        std::int64_t day = daysFromCivil(c.year, c.month, c.day);
        Value from = dayValue(day), to = dayValue(day + 1);
        // Numbers (dates other programs stored as numbers) sort before text.
        std::string numbers = col.sql + " < ''";
        switch (op) {
        case Op::Equal:
            return Part{"(" + numbers + " OR (" + col.sql + " >= " + param() + " AND " + col.sql + " < " + param() + "))",
                        {from, to}, false};
        case Op::Less:
        case Op::LessEqual: return Part{col.sql + " < " + param(), {to}, false};
        case Op::Greater:
        case Op::GreaterEqual: return Part{"(" + numbers + " OR " + col.sql + " >= " + param() + ")", {from}, false};
        default: return std::nullopt;  // <> keeps nearly every record anyway
        }
    }

    std::optional<Part> fieldVersusLiteral(const Node& fieldNode, Op op, const Node& literal) const
    {
        auto col = column(fieldNode);
        if (!col || literal.kind != Node::Kind::Literal) return std::nullopt;
        if (col->field->type == type::DateTime && col->storage.dates == ColumnStorage::Dates::IsoText)
            return isoDateComparison(*col, op, literal.value);
        auto p = exactParam(*col, literal.value);
        if (!p) return std::nullopt;
        return Part{lhs(*col) + opText(op) + param(), {*p}, true};
    }

    std::optional<Part> comparison(const Node& n) const
    {
        const Node& l = *n.args[0];
        const Node& r = *n.args[1];
        if (l.kind == Node::Kind::Field) return fieldVersusLiteral(l, n.op, r);
        if (r.kind == Node::Kind::Field) return fieldVersusLiteral(r, mirrored(n.op), l);
        return std::nullopt;
    }

    std::optional<Part> like(const Node& n) const
    {
        if (n.negated || !n.pattern) return std::nullopt;
        auto col = column(*n.args[0]);
        if (!col || !isText(*col)) return std::nullopt;
        const std::u32string& prefix = n.pattern->literalPrefix();
        std::string low;
        for (char32_t ch : prefix) {
            if (ch >= 0x80) break;  // the caseless comparison folds ASCII only: stop before anything else
            low += static_cast<char>(ch);
        }
        if (low.empty()) return std::nullopt;
        SqlClause c = dialect_.beginsWith(col->sql, low);
        return Part{std::move(c.sql), std::move(c.params), false};
    }

    std::optional<Part> between(const Node& n) const
    {
        auto low = fieldVersusLiteral(*n.args[0], Op::GreaterEqual, *n.args[1]);
        auto high = fieldVersusLiteral(*n.args[0], Op::LessEqual, *n.args[2]);
        if (!low || !high) return std::nullopt;
        Part p{"(" + low->sql + " AND " + high->sql + ")", low->params, low->exact && high->exact};
        p.params.insert(p.params.end(), high->params.begin(), high->params.end());
        if (n.negated) {
            if (!p.exact) return std::nullopt;
            p.sql = "NOT " + p.sql;
        }
        return p;
    }

    std::optional<Part> in(const Node& n) const
    {
        auto col = column(*n.args[0]);
        if (!col || (col->field->type == type::DateTime && col->storage.dates == ColumnStorage::Dates::IsoText))
            return std::nullopt;
        Part p{lhs(*col) + (n.negated ? " NOT IN (" : " IN ("), {}, true};
        for (std::size_t i = 1; i < n.args.size(); ++i) {
            if (n.args[i]->kind != Node::Kind::Literal) return std::nullopt;
            auto v = exactParam(*col, n.args[i]->value);
            if (!v) return std::nullopt;
            p.sql += (i > 1 ? ", " : "") + param();
            p.params.push_back(*v);
        }
        p.sql += ")";
        return p;
    }

    std::optional<Part> conjunction(const Node& n)
    {
        auto a = node(*n.args[0]);
        auto b = node(*n.args[1]);
        if (!a) return b ? std::optional<Part>(Part{b->sql, b->params, false}) : std::nullopt;
        if (!b) return Part{a->sql, a->params, false};
        Part p{"(" + a->sql + ") AND (" + b->sql + ")", a->params, a->exact && b->exact};
        p.params.insert(p.params.end(), b->params.begin(), b->params.end());
        return p;
    }

    std::optional<Part> disjunction(const Node& n)
    {
        auto a = node(*n.args[0]);
        if (!a) return std::nullopt;
        auto b = node(*n.args[1]);
        if (!b) return std::nullopt;
        Part p{"(" + a->sql + ") OR (" + b->sql + ")", a->params, a->exact && b->exact};
        p.params.insert(p.params.end(), b->params.begin(), b->params.end());
        return p;
    }

    const Condition& c_;
    const StorageOf& storageOf_;
    const SqlDialect& dialect_;
};

} // namespace

SqlFilter translateToSql(const Condition& condition, const StorageOf& storageOf)
{
    return translateToSql(condition, storageOf, sqliteDialect());
}

SqlFilter translateToSql(const Condition& condition, const StorageOf& storageOf, const SqlDialect& dialect)
{
    Translator t(condition, storageOf, dialect);
    auto part = t.node(condition.root());
    SqlFilter f;
    if (!part) return f;
    f.where = std::move(part->sql);
    f.params = std::move(part->params);
    f.exact = part->exact;
    return f;
}

} // namespace orvane::engine::expr
