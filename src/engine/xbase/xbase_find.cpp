// Find on an xBase table through an index: where the condition is, or is
// joined with .And. to, an equality or range on a field that is exactly a
// tag's whole key (or UPPER of it, for text, whose comparisons ignore case),
// the tag gives the candidate records and the condition itself decides on
// each, so the answer is the one a scan gives. Text is sought for equality
// only and only for ASCII text (other letters fold in ways the key does
// not); numbers and dates for ranges too.
#include "engine/xbase/xbase_rowset.h"

#include <cmath>

#include "engine/expr/ast.h"
#include "engine/xbase/index/julian_day.h"
#include "engine/expr/condition.h"
#include "engine/expr/text_fold.h"
#include "engine/names.h"

namespace orvane::engine::xbase {
namespace {

using expr::Node;
using expr::Op;
using index::Key;
using index::KeyType;

// The Julian day number of day 0 of the engine's dates (1899-12-30).
constexpr double julianOfSerialZero = 2415019;

struct Seek {
    std::size_t tag = 0;
    std::optional<Key> low, high;
};

std::optional<double> numberOf(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Integer: return static_cast<double>(v.asInteger());
    case Value::Kind::Single: return static_cast<double>(v.asSingle());
    case Value::Kind::Double: return v.asDouble();
    default: return std::nullopt;
    }
}

// The key expression without blanks, aliases or case: "UPPER(NAME)".
std::string plainExpression(const std::string& text, const std::string& alias)
{
    std::string s;
    for (char c : text)
        if (c != ' ') s += c;
    s = upperAscii(s);
    for (const std::string& prefix : {std::string("FIELD->"), upperAscii(alias) + "->"}) {
        for (std::size_t at; (at = s.find(prefix)) != std::string::npos;) s.erase(at, prefix.size());
    }
    return s;
}

class Planner {
public:
    explicit Planner(XbaseTable& table) : table_(table) {}

    std::optional<Seek> plan(const Node& n)
    {
        if (n.kind == Node::Kind::Binary && n.op == Op::And) {
            if (auto s = plan(*n.args[0])) return s;
            return plan(*n.args[1]);
        }
        if (n.kind == Node::Kind::Binary && expr::isComparison(n.op) && n.op != Op::NotEqual) {
            const Node& a = *n.args[0];
            const Node& b = *n.args[1];
            if (a.kind == Node::Kind::Field && b.kind == Node::Kind::Literal) return compare(a.field, n.op, b.value);
            if (b.kind == Node::Kind::Field && a.kind == Node::Kind::Literal) return compare(b.field, expr::mirrored(n.op), a.value);
        }
        if (n.kind == Node::Kind::Between && !n.negated && n.args[0]->kind == Node::Kind::Field &&
            n.args[1]->kind == Node::Kind::Literal && n.args[2]->kind == Node::Kind::Literal) {
            auto low = compare(n.args[0]->field, Op::GreaterEqual, n.args[1]->value);
            auto high = compare(n.args[0]->field, Op::LessEqual, n.args[2]->value);
            if (low && high && low->tag == high->tag) {
                low->high = high->high;
                return low;
            }
        }
        return std::nullopt;
    }

private:
    // The tag whose whole key is the field (or UPPER of it); FOR-filtered tags hold only some records.
    std::optional<std::size_t> tagFor(const std::string& field, bool upper)
    {
        const auto& tags = table_.indexes().tags();
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (tags[i].condition || tags[i].info.descending) continue;
            std::string e = plainExpression(tags[i].key->text(), table_.name());
            if (e == (upper ? "UPPER(" + field + ")" : field)) return i;
        }
        return std::nullopt;
    }

    std::optional<Seek> compare(int field, Op op, const Value& literal)
    {
        if (field < 0 || static_cast<std::size_t>(field) >= table_.fields().size() || literal.isNull()) return std::nullopt;
        const FieldDescriptor& d = table_.descriptor(static_cast<std::size_t>(field));
        std::string name = upperAscii(d.name);
        Seek s;
        if (d.type == 'C') {
            if (op != Op::Equal || literal.kind() != Value::Kind::Text || !expr::isAsciiText(literal.asText()))
                return std::nullopt;
            std::string text = literal.asText();
            bool letters = std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
            // A case-sensitive key serves a text without letters; an upper-case key any ASCII text.
            std::optional<std::size_t> tag = tagFor(name, true);
            if (tag) text = upperAscii(text);
            else if (!letters) tag = tagFor(name, false);
            if (!tag) return std::nullopt;
            int length = table_.indexes().tags()[*tag].keyLength;
            if (static_cast<int>(text.size()) > length) return std::nullopt;  // such a text is no key; the scan says no
            Key k;
            k.text = text;
            k.text.resize(static_cast<std::size_t>(length), ' ');
            s = Seek{*tag, k, k};
            return s;
        }
        std::optional<double> v;
        KeyType type = KeyType::Numeric;
        if (d.type == 'N' || d.type == 'F') {
            v = numberOf(literal);
        } else if (d.type == 'D' && literal.kind() == Value::Kind::DateTime) {
            v = literal.asDateTime().serial + julianOfSerialZero;
            type = KeyType::Date;
        }
        if (!v || !std::isfinite(*v)) return std::nullopt;
        std::optional<std::size_t> tag = tagFor(name, false);
        if (!tag) return std::nullopt;
        // Bounds widened to whole days for dates: the condition decides at the edges.
        auto key = [&](double x) {
            Key k;
            k.type = type;
            k.number = x;
            k.text = type == KeyType::Date ? index::dtosOfJulianDay(x) : index::numberText(x, 10);
            return k;
        };
        double lo = type == KeyType::Date ? std::floor(*v) : *v, hi = type == KeyType::Date ? std::ceil(*v) : *v;
        s.tag = *tag;
        if (op == Op::Equal || op == Op::Greater || op == Op::GreaterEqual) s.low = key(lo);
        if (op == Op::Equal || op == Op::Less || op == Op::LessEqual) s.high = key(hi);
        return s;
    }

    XbaseTable& table_;
};

} // namespace

std::optional<Record> XbaseRowSet::findFirstRecord(const expr::Condition& condition)
{
    if (auto seek = Planner(table()).plan(condition.root())) {
        auto found = table().findByIndex(seek->tag, seek->low ? &*seek->low : nullptr, seek->high ? &*seek->high : nullptr,
                                         [&](const Record& r) { return expr::matches(condition, r.values); });
        if (found) return *found;
    }
    return RowSet::findFirstRecord(condition);
}

} // namespace orvane::engine::xbase
