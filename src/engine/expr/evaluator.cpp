// Evaluation with three-valued logic: a comparison with Null is Null, And
// is False when either side is False, Or is True when either side is True.
// And and Or look at their right side only when the left does not decide.
#include "engine/expr/evaluator.h"

#include "engine/expr/functions.h"
#include "engine/expr/like.h"
#include "engine/expr/site.h"
#include "engine/expr/value_ops.h"

namespace orvane::engine::expr {
namespace {

// Computes the value of an expression tree for one record by walking it recursively. eval picks
// the work by node kind and hands logic, Like, Between, In and calls to their own methods, which
// come back to eval through ref for their operands. Inside the file a truth value is an optional
// bool whose empty state means Null, and truth turns it into a Value at the end. The evaluator
// keeps no state between calls beyond the expression text, used to place errors, and the record,
// which it only reads.
Value truth(std::optional<bool> b) { return b ? Value::boolean(*b) : Value(); }

std::optional<bool> notOf(std::optional<bool> b)
{
    if (!b) return b;
    return !*b;
}

// An empty comparison, which is what a Null operand leads to, stays empty for each operator, so
// even NotEqual with Null gives Null and not True.
std::optional<bool> comparisonResult(Op op, std::optional<int> c)
{
    if (!c) return std::nullopt;
    switch (op) {
    case Op::Equal: return *c == 0;
    case Op::NotEqual: return *c != 0;
    case Op::Less: return *c < 0;
    case Op::Greater: return *c > 0;
    case Op::LessEqual: return *c <= 0;
    case Op::GreaterEqual: return *c >= 0;
    default: return std::nullopt;
    }
}

// A known False wins before the unknown case is looked at: False with Null is False, True with
// Null is Null. Swapping the two tests would turn the first into Null.
std::optional<bool> and3(std::optional<bool> a, std::optional<bool> b)
{
    if ((a && !*a) || (b && !*b)) return false;
    if (!a || !b) return std::nullopt;
    return true;
}

// Where an expression begins: a binary operator's node sits at the operator.
std::size_t startOf(const Node& n)
{
    // Follows the first operand down to the leftmost leaf, so for a + b > c it goes from > to + to
    // a and gives the position of a.
    switch (n.kind) {
    case Node::Kind::Binary:
    case Node::Kind::IsNull:
    case Node::Kind::Between:
    case Node::Kind::In: return startOf(*n.args[0]);
    default: return n.pos;
    }
}

} // namespace

// Hands a function its arguments unevaluated. A function that never asks for an argument never
// runs it, so an error inside that argument does not arise.
class NodeCallArgs : public CallArgs {
public:
    NodeCallArgs(Evaluator& e, const Node& n) : e_(e), n_(n), site_{e.text_, n.pos} {}
    std::size_t size() const override { return n_.args.size(); }
    // Nothing is cached: asking twice for the same argument evaluates its subtree twice.
    Value get(std::size_t i) override { return e_.eval(*n_.args[i]); }
    StaticType staticType(std::size_t i) const override { return n_.args[i]->type; }
    const Site& site() const override { return site_; }
    Site argSite(std::size_t i) const override { return Site{e_.text_, startOf(*n_.args[i])}; }

private:
    Evaluator& e_;
    const Node& n_;
    Site site_;
};

// The result may refer to the node, to the record or to scratch, so it is valid only while all
// three live and until scratch is used again.
const Value& Evaluator::ref(const Node& n, Value& scratch)
{
    if (n.kind == Node::Kind::Literal) return n.value;
    if (n.kind == Node::Kind::Field) {
        // The negative test comes first because the cast would turn -1 into a huge index.
        if (n.field < 0 || static_cast<std::size_t>(n.field) >= record_.size())
            Site{text_, n.pos}.fail(ErrorCode::Internal, "The record has no value for the field " + quote(n.name));
        return record_[static_cast<std::size_t>(n.field)];
    }
    scratch = eval(n);
    return scratch;
}

Value Evaluator::eval(const Node& n)
{
    Site site{text_, n.pos};
    switch (n.kind) {
    case Node::Kind::Literal:
    case Node::Kind::Field: {
        // Scratch stays unused for these two kinds; returning by value copies the literal or field
        // out.
        Value scratch;
        return ref(n, scratch);
    }
    case Node::Kind::Unary: {
        Value v = eval(*n.args[0]);
        if (n.op == Op::Not) return truth(notOf(toBool(v, Site{text_, n.args[0]->pos})));
        if (n.op == Op::Negate) return negate(v, site);
        // Reached for a unary operator that is neither Not nor Negate. Null and dates pass through
        // as they are, and other values are converted to a number.
        if (v.isNull() || v.kind() == Value::Kind::DateTime) return v;
        return numValue(toNum(v, site), site);
    }
    case Node::Kind::Binary: {
        switch (n.op) {
        case Op::And:
        case Op::Or:
        case Op::Xor:
        case Op::Eqv:
        case Op::Imp: return logic(n);
        case Op::Like: return like(n);
        default: break;
        }
        // Each side needs its own scratch, since both references are in use at once; a shared one
        // would let the right operand overwrite the left.
        Value ls, rs;
        const Value& l = ref(*n.args[0], ls);
        const Value& r = ref(*n.args[1], rs);
        if (isComparison(n.op)) return truth(comparisonResult(n.op, compareValues(l, r, site)));
        if (n.op == Op::Concat) return concatenate(l, r, site);
        return arithmetic(n.op, l, r, site);
    }
    case Node::Kind::IsNull: {
        Value scratch;
        bool isNull = ref(*n.args[0], scratch).isNull();
        return Value::boolean(n.negated ? !isNull : isNull);
    }
    case Node::Kind::Between: return between(n);
    case Node::Kind::In: return in(n);
    case Node::Kind::Call: return call(n);
    }
    return Value();
}

Value Evaluator::logic(const Node& n)
{
    // A side is evaluated when the lambda is called, not here, which is what lets And, Or and Imp
    // return without touching the right side.
    auto side = [&](std::size_t i) {
        Value scratch;
        return toBool(ref(*n.args[i], scratch), Site{text_, n.args[i]->pos});
    };
    std::optional<bool> a = side(0);
    switch (n.op) {
    case Op::And:
        if (a && !*a) return Value::boolean(false);
        return truth(and3(a, side(1)));
    case Op::Or: {
        if (a && *a) return Value::boolean(true);
        std::optional<bool> b = side(1);
        if (b && *b) return Value::boolean(true);
        if (!a || !b) return Value();
        return Value::boolean(false);
    }
    case Op::Xor: {
        // Xor and Eqv cannot be decided by one side, so both always run, even when the left one is
        // Null.
        std::optional<bool> b = side(1);
        if (!a || !b) return Value();
        return Value::boolean(*a != *b);
    }
    case Op::Eqv: {
        std::optional<bool> b = side(1);
        if (!a || !b) return Value();
        return Value::boolean(*a == *b);
    }
    case Op::Imp: {
        // False Imp anything is True; anything Imp True is True.
        if (a && !*a) return Value::boolean(true);
        std::optional<bool> b = side(1);
        if (b && *b) return Value::boolean(true);
        if (!a || !b) return Value();
        return Value::boolean(false);
    }
    default: return Value();
    }
}

Value Evaluator::like(const Node& n)
{
    Value ls, rs;
    const Value& l = ref(*n.args[0], ls);
    // A Null subject decides the result before the pattern is evaluated, so a bad pattern
    // expression goes unreported for that record.
    if (l.isNull()) return Value();
    std::string subject = toText(l, Site{text_, n.args[0]->pos});
    bool matched;
    // A pattern already compiled on the node is used directly; otherwise the right side is
    // evaluated and compiled anew for each record.
    if (n.pattern) {
        matched = n.pattern->matches(subject);
    } else {
        const Value& r = ref(*n.args[1], rs);
        if (r.isNull()) return Value();
        Site patternSite{text_, n.args[1]->pos};
        LikePattern pattern;
        if (auto problem = LikePattern::compile(toText(r, patternSite), pattern))
            patternSite.fail(ErrorCode::ExprSyntax, "Syntax error: " + *problem);
        matched = pattern.matches(subject);
    }
    // Comparing with the negated flag flips the result for Not Like.
    return Value::boolean(matched != n.negated);
}

Value Evaluator::between(const Node& n)
{
    Site site{text_, n.pos};
    Value xs, ls, hs;
    const Value& x = ref(*n.args[0], xs);
    const Value& lo = ref(*n.args[1], ls);
    const Value& hi = ref(*n.args[2], hs);
    auto low = comparisonResult(Op::GreaterEqual, compareValues(x, lo, site));
    auto high = comparisonResult(Op::LessEqual, compareValues(x, hi, site));
    // One failed bound decides even if the other is Null: 5 Between Null And 3 is False, so its
    // negation is True, while 5 Between Null And 9 is Null both ways.
    auto r = and3(low, high);
    return truth(n.negated ? notOf(r) : r);
}

Value Evaluator::in(const Node& n)
{
    Value xs;
    const Value& x = ref(*n.args[0], xs);
    bool sawNull = x.isNull();
    std::optional<bool> r = false;
    if (!sawNull) {
        for (std::size_t i = 1; i < n.args.size(); ++i) {
            Value is;
            const Value& item = ref(*n.args[i], is);
            auto c = compareValues(x, item, Site{text_, n.args[i]->pos});
            // A Null item does not end the search, because a later item may still match: 1 In
            // (Null, 1) is True.
            if (!c) sawNull = true;
            else if (*c == 0) {
                r = true;
                break;
            }
        }
    }
    // Without a match, a Null on either side leaves the answer open: 3 In (1, Null) is Null, and
    // so is its negation.
    if (r && !*r && sawNull) r = std::nullopt;
    return truth(n.negated ? notOf(r) : r);
}

Value Evaluator::call(const Node& n)
{
    NodeCallArgs args(*this, n);
    return n.function->impl(args);
}

} // namespace orvane::engine::expr
