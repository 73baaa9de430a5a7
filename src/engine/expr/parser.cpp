// Recursive-descent parser of conditions. Precedence, loosest first:
//   Imp, Eqv, Xor, Or, And, Not, comparisons (= <> < > <= >= Like Is
//   Between In), &, + -, Mod, \, * /, unary -, ^.
// Nesting and the height of the tree are bounded, so no condition can
// exhaust the stack of the parser, the evaluator or the tree's destructor.
#include "engine/expr/parser.h"

#include <cstdint>

#include "engine/error.h"
#include "engine/expr/functions.h"
#include "engine/expr/lexer.h"
#include "engine/expr/like.h"
#include "engine/expr/site.h"
#include "engine/expr/text_fold.h"
#include "engine/expr/value_ops.h"
#include "engine/names.h"

namespace orvane::engine::expr {
namespace {

// Limits the recursion of the parser, counted by enter and leave.
constexpr int maxNesting = 200;
// Limits the height of the tree, checked in withArgs. maxNesting alone is not enough: a long chain
// of And is built by a loop without nesting, yet each operator adds a level.
constexpr int maxHeight = 1000;

using NodePtr = std::unique_ptr<Node>;

std::string_view typeWord(StaticType t)
{
    switch (t) {
    case StaticType::Boolean: return "Yes/No";
    case StaticType::Number: return "number";
    case StaticType::Date: return "Date/Time";
    case StaticType::Text: return "Text";
    case StaticType::Bytes: return "Binary";
    default: return "value";
    }
}

// Words that cannot stand for a field when written bare. In brackets they can, since isWord
// ignores a BracketName.
constexpr std::string_view reserved[] = {"And", "Or", "Not", "Xor", "Eqv", "Imp", "Mod", "Like",
                                         "Is",  "Null", "Between", "In", "True", "False"};

// Holds the state for parsing one condition. Each grammar method starts at the token at pos_,
// consumes what belongs to its level and returns a subtree that the caller owns. Types are checked
// as nodes are built, so a mismatch known from the field types is reported before any record is
// read. Errors are thrown, and the subtrees built so far are freed by their NodePtr; there is no
// recovery or second attempt.
class Parser {
public:
    // The whole text is tokenized first, so a lexical error near the end is reported before a
    // grammar error near the start.
    Parser(std::string_view text, const std::vector<FieldDef>& fields)
        : text_(text), fields_(fields), tokens_(tokenize(text)) {}

    NodePtr parse()
    {
        if (peek().kind == Token::Kind::End) site(peek()).fail(ErrorCode::ExprSyntax, "Syntax error: the condition is empty");
        // parseImp is the loosest level and stops at the first token it cannot use. Anything but
        // End there is an error: in a b it stops at b, which lacks an operator.
        NodePtr root = parseImp();
        if (peek().kind != Token::Kind::End) {
            const Token& t = peek();
            if (t.kind == Token::Kind::Symbol && t.text == ")")
                site(t).fail(ErrorCode::ExprSyntax, "Syntax error: this ) has no matching (");
            site(t).fail(ErrorCode::ExprSyntax, "Syntax error: an operator is missing before this");
        }
        return root;
    }

private:
    // ---- tokens ----
    const Token& peek(std::size_t ahead = 0) const
    {
        // Clamping to the last token, which is End, makes it valid to look ahead or read on past
        // the end.
        std::size_t i = std::min(pos_ + ahead, tokens_.size() - 1);
        return tokens_[i];
    }
    // Only the index is clamped; pos_ may run past the list, and peek allows for that. The
    // returned reference stays valid while parsing goes on, because tokens_ is not changed after
    // construction. Callers rely on this to use t.pos and t.text after reading further tokens.
    const Token& next() { return tokens_[std::min(pos_++, tokens_.size() - 1)]; }
    Site site(const Token& t) const { return Site{text_, t.pos}; }
    Site site(const Node& n) const { return Site{text_, n.pos}; }

    static bool isWord(const Token& t, std::string_view word)
    {
        return t.kind == Token::Kind::Name && sameName(t.text, word);
    }
    static bool isSymbol(const Token& t, std::string_view s) { return t.kind == Token::Kind::Symbol && t.text == s; }
    // Consumes the token only if it matches, so a caller can test for an optional word and carry
    // on.
    bool acceptWord(std::string_view word)
    {
        if (!isWord(peek(), word)) return false;
        ++pos_;
        return true;
    }
    bool acceptSymbol(std::string_view s)
    {
        if (!isSymbol(peek(), s)) return false;
        ++pos_;
        return true;
    }

    // ---- nodes ----
    NodePtr make(Node::Kind kind, std::size_t pos, StaticType type)
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->pos = pos;
        n->type = type;
        return n;
    }
    // Nodes with operands get them here, so that height stays one more than the tallest operand. A
    // call without arguments gets height 1. Checking at each step stops a long chain as soon as it
    // passes the limit, not after the whole tree is built.
    NodePtr withArgs(NodePtr n, std::vector<NodePtr> args)
    {
        int h = 0;
        for (auto& a : args) h = std::max(h, a->height);
        n->height = h + 1;
        if (n->height > maxHeight)
            site(*n).fail(ErrorCode::ExprSyntax, "Syntax error: the condition is too long or nested too deeply");
        n->args = std::move(args);
        return n;
    }
    // Rejects operand types that can never work together and sets the type of the result. Logical
    // operators fall to the default branch, are not checked there, and give Boolean like the
    // comparisons.
    NodePtr binary(Op op, std::size_t pos, NodePtr l, NodePtr r)
    {
        StaticType lt = l->type, rt = r->type;
        StaticType t = StaticType::Boolean;
        switch (op) {
        case Op::Add:
        case Op::Subtract:
        case Op::Multiply:
        case Op::Divide:
        case Op::IntDivide:
        case Op::Mod:
        case Op::Power:
            // Only Binary is refused for arithmetic at this point. Text passes, because whether it
            // holds a number depends on the record.
            if (lt == StaticType::Bytes || rt == StaticType::Bytes) mismatch(pos, *l, *r, "used in arithmetic with");
            t = arithmeticType(op, lt, rt);
            break;
        case Op::Concat:
            if (lt == StaticType::Bytes || rt == StaticType::Bytes) mismatch(pos, *l, *r, "joined with");
            t = StaticType::Text;
            break;
        case Op::Like:
            if (lt == StaticType::Bytes || rt == StaticType::Bytes) mismatch(pos, *l, *r, "matched with");
            break;
        default:
            if (isComparison(op) && !comparable(lt, rt)) mismatch(pos, *l, *r, "compared with");
            break;
        }
        auto n = make(Node::Kind::Binary, pos, t);
        n->op = op;
        std::vector<NodePtr> args;
        args.push_back(std::move(l));
        args.push_back(std::move(r));
        return withArgs(std::move(n), std::move(args));
    }
    // The order of the tests is the rule: Null outranks Any, and both outrank the concrete types.
    // Text + Text joins and stays Text, while Text - Text is a Number.
    static StaticType arithmeticType(Op op, StaticType l, StaticType r)
    {
        if (l == StaticType::Null || r == StaticType::Null) return StaticType::Null;
        if (l == StaticType::Any || r == StaticType::Any) return StaticType::Any;
        if (op == Op::Add && l == StaticType::Text && r == StaticType::Text) return StaticType::Text;
        bool dl = l == StaticType::Date, dr = r == StaticType::Date;
        if (op == Op::Add && (dl || dr)) return StaticType::Date;
        // Date - Date is a Number; Date - Number is again a Date.
        if (op == Op::Subtract && (dl || dr)) return dl && dr ? StaticType::Number : StaticType::Date;
        return StaticType::Number;
    }
    std::string describe(const Node& n) const
    {
        if (n.kind == Node::Kind::Field) return "the field " + quote(n.name) + " (" + std::string(typeWord(n.type)) + ")";
        return "a " + std::string(typeWord(n.type)) + " value";
    }
    // Never returns, so callers go on without testing a result. pos is normally that of the
    // operator; inNode passes the item that does not fit.
    [[noreturn]] void mismatch(std::size_t pos, const Node& l, const Node& r, std::string_view verb) const
    {
        Site{text_, pos}.fail(ErrorCode::ExprTypeMismatch,
                              "Type mismatch: " + describe(l) + " cannot be " + std::string(verb) + " " + describe(r));
    }

    // Every path on which the grammar re-enters itself passes here: Not, signs, parentheses, In
    // lists and call arguments. A new recursive rule needs the same pair of calls. leave is
    // skipped when an error is thrown, which is harmless because the parser is then abandoned. The
    // 201st open level fails.
    void enter(const Token& at)
    {
        if (++depth_ > maxNesting)
            site(at).fail(ErrorCode::ExprSyntax, "Syntax error: the condition is nested too deeply");
    }
    void leave() { --depth_; }

    // ---- grammar ----
    template <typename Sub>
    NodePtr leftChain(Sub sub, std::string_view word, Op op)
    {
        // Groups to the left by wrapping l again on each round: 8 Mod 5 Mod 2 is (8 Mod 5) Mod 2 =
        // 1. The loop keeps long chains from using up stack.
        NodePtr l = (this->*sub)();
        while (isWord(peek(), word)) {
            std::size_t pos = next().pos;
            NodePtr r = (this->*sub)();
            l = binary(op, pos, std::move(l), std::move(r));
        }
        return l;
    }
    // From here down each level names the next tighter one as its operand parser. This chain of
    // calls is the precedence table, so reordering the calls changes what conditions mean.
    NodePtr parseImp() { return leftChain(&Parser::parseEqv, "Imp", Op::Imp); }
    NodePtr parseEqv() { return leftChain(&Parser::parseXor, "Eqv", Op::Eqv); }
    NodePtr parseXor() { return leftChain(&Parser::parseOr, "Xor", Op::Xor); }
    NodePtr parseOr() { return leftChain(&Parser::parseAnd, "Or", Op::Or); }
    NodePtr parseAnd() { return leftChain(&Parser::parseNot, "And", Op::And); }

    // The operand is another Not or a whole comparison, so Not a = b means Not (a = b), while Not
    // a And b means (Not a) And b.
    NodePtr parseNot()
    {
        if (!isWord(peek(), "Not")) return parseComparison();
        const Token& t = next();
        enter(t);
        NodePtr operand = parseNot();
        leave();
        auto n = make(Node::Kind::Unary, t.pos, StaticType::Boolean);
        n->op = Op::Not;
        std::vector<NodePtr> args;
        args.push_back(std::move(operand));
        return withArgs(std::move(n), std::move(args));
    }

    // Reads one operand, then applies comparisons to it for as long as they follow, each taking
    // the result so far as its left side: a = b = c is (a = b) = c.
    NodePtr parseComparison()
    {
        NodePtr l = parseConcat();
        while (true) {
            const Token& t = peek();
            static constexpr std::pair<std::string_view, Op> comparisons[] = {
                {"=", Op::Equal},  {"<>", Op::NotEqual},   {"<", Op::Less},
                {">", Op::Greater}, {"<=", Op::LessEqual}, {">=", Op::GreaterEqual}};
            // Needed because break leaves only the inner for; the flag then restarts the outer
            // loop.
            bool matched = false;
            for (auto [sym, op] : comparisons)
                if (isSymbol(t, sym)) {
                    next();
                    NodePtr r = parseConcat();
                    l = binary(op, t.pos, std::move(l), std::move(r));
                    matched = true;
                    break;
                }
            if (matched) continue;
            bool negated = false;
            // Not is consumed only when Like, Between or In follows. In a Not b it stays unread,
            // this method returns a, and parse reports the missing operator.
            if (isWord(t, "Not") && (isWord(peek(1), "Like") || isWord(peek(1), "Between") || isWord(peek(1), "In"))) {
                next();
                negated = true;
            }
            const Token& w = peek();
            if (isWord(w, "Like")) {
                next();
                NodePtr r = parseConcat();
                l = likeNode(w.pos, std::move(l), std::move(r), negated);
            } else if (isWord(w, "Between")) {
                next();
                l = betweenNode(w, std::move(l), negated);
            } else if (isWord(w, "In")) {
                next();
                l = inNode(w, std::move(l), negated);
            } else if (isWord(w, "Is")) {
                next();
                // Is serves only the Null test. Not is taken here as part of Is Not Null and sets
                // negated, without a Not node of its own.
                bool isNot = acceptWord("Not");
                if (!acceptWord("Null"))
                    site(peek()).fail(ErrorCode::ExprSyntax, "Syntax error: Is must be followed by Null or Not Null");
                auto n = make(Node::Kind::IsNull, w.pos, StaticType::Boolean);
                n->negated = isNot;
                std::vector<NodePtr> args;
                args.push_back(std::move(l));
                l = withArgs(std::move(n), std::move(args));
            } else {
                return l;
            }
        }
    }

    // A constant pattern is compiled once during parsing, so a malformed one is an error of the
    // condition itself. For any other pattern n->pattern stays null, as its text is not known yet.
    NodePtr likeNode(std::size_t pos, NodePtr l, NodePtr r, bool negated)
    {
        std::shared_ptr<LikePattern> compiled;
        // A Null literal has no pattern text to compile, and Bytes is left for binary to refuse.
        if (r->kind == Node::Kind::Literal && !r->value.isNull() && r->value.kind() != Value::Kind::Bytes) {
            compiled = std::make_shared<LikePattern>();
            // toText lets a number serve as the pattern, as in Like 12. This must happen before
            // binary takes ownership of r, since the messages need its position.
            auto problem = LikePattern::compile(toText(r->value, site(*r)), *compiled);
            if (problem) site(*r).fail(ErrorCode::ExprSyntax, "Syntax error: " + *problem);
        }
        NodePtr n = binary(Op::Like, pos, std::move(l), std::move(r));
        n->negated = negated;
        n->pattern = std::move(compiled);
        return n;
    }

    // Both bounds are read with parseConcat, which never consumes And. So in a Between 1 And 5 And
    // b the first And splits the bounds and the second is left to parseAnd. The operands are
    // stored in the order subject, low, high.
    NodePtr betweenNode(const Token& at, NodePtr subject, bool negated)
    {
        NodePtr low = parseConcat();
        if (!acceptWord("And"))
            site(peek()).fail(ErrorCode::ExprSyntax, "Syntax error: Between needs And between its two values");
        NodePtr high = parseConcat();
        if (!comparable(subject->type, low->type)) mismatch(at.pos, *subject, *low, "compared with");
        if (!comparable(subject->type, high->type)) mismatch(at.pos, *subject, *high, "compared with");
        auto n = make(Node::Kind::Between, at.pos, StaticType::Boolean);
        n->negated = negated;
        std::vector<NodePtr> args;
        args.push_back(std::move(subject));
        args.push_back(std::move(low));
        args.push_back(std::move(high));
        return withArgs(std::move(n), std::move(args));
    }

    // Builds a node whose args[0] is the subject and whose further args are the list items. Items
    // are full conditions read by parseImp, hence the call to enter.
    NodePtr inNode(const Token& at, NodePtr subject, bool negated)
    {
        if (!isSymbol(peek(), "("))
            site(peek()).fail(ErrorCode::ExprSyntax, "Syntax error: In needs a list of values in parentheses");
        const Token& open = next();
        if (isWord(peek(), "Select"))
            site(peek()).fail(ErrorCode::ExprSyntax, "Syntax error: a find condition cannot hold a query (Select)");
        if (isSymbol(peek(), ")")) site(peek()).fail(ErrorCode::ExprSyntax, "Syntax error: the list of In is empty");
        enter(open);
        std::vector<NodePtr> args;
        args.push_back(std::move(subject));
        // Runs at least once, the empty list having been refused above. After a trailing comma, as
        // in (1,), parsePrimary reports the missing value.
        do {
            NodePtr item = parseImp();
            // Uses args[0] because subject has been moved from by now.
            if (!comparable(args[0]->type, item->type)) mismatch(item->pos, *args[0], *item, "compared with");
            args.push_back(std::move(item));
        } while (acceptSymbol(","));
        if (!acceptSymbol(")")) site(open).fail(ErrorCode::ExprSyntax, "Syntax error: the list of In has no closing )");
        leave();
        auto n = make(Node::Kind::In, at.pos, StaticType::Boolean);
        n->negated = negated;
        return withArgs(std::move(n), std::move(args));
    }

    template <typename Sub>
    NodePtr symbolChain(Sub sub, std::initializer_list<std::pair<std::string_view, Op>> ops)
    {
        // Like leftChain, but for several operators of equal rank, so that they group in written
        // order: 10 - 4 + 3 is (10 - 4) + 3 = 9.
        NodePtr l = (this->*sub)();
        while (true) {
            const Token& t = peek();
            bool matched = false;
            for (auto [sym, op] : ops)
                if (isSymbol(t, sym)) {
                    next();
                    NodePtr r = (this->*sub)();
                    l = binary(op, t.pos, std::move(l), std::move(r));
                    matched = true;
                    break;
                }
            if (!matched) return l;
        }
    }
    NodePtr parseConcat() { return symbolChain(&Parser::parseAdd, {{"&", Op::Concat}}); }
    NodePtr parseAdd() { return symbolChain(&Parser::parseMod, {{"+", Op::Add}, {"-", Op::Subtract}}); }
    NodePtr parseMod() { return leftChain(&Parser::parseIntDivide, "Mod", Op::Mod); }
    NodePtr parseIntDivide() { return symbolChain(&Parser::parseMultiply, {{"\\", Op::IntDivide}}); }
    NodePtr parseMultiply() { return symbolChain(&Parser::parseUnary, {{"*", Op::Multiply}, {"/", Op::Divide}}); }

    // Applies a sign to a finished operand. Number literals are changed in place and the same node
    // is returned; everything else gets a Unary node. Parentheses leave no node, so -(5) becomes
    // the literal -5 too.
    NodePtr unary(Op op, const Token& t, NodePtr operand)
    {
        // Text may hold a number; that is decided per record.
        if (operand->type == StaticType::Bytes)
            site(t).fail(ErrorCode::ExprTypeMismatch, "Type mismatch: " + describe(*operand) + " has no sign");
        // Date, Null and Any keep their type under a sign; the rest, Text and Boolean included,
        // count as Number.
        StaticType type = operand->type == StaticType::Date || operand->type == StaticType::Null ||
                                  operand->type == StaticType::Any
                              ? operand->type
                              : StaticType::Number;
        // A signed number literal stays a literal, so that drivers can hand
        // [Qty] = -1 to an index like any other comparison with a constant.
        if (operand->kind == Node::Kind::Literal && (op == Op::Negate || op == Op::Plus)) {
            const Value& v = operand->value;
            bool negate = op == Op::Negate;
            switch (v.kind()) {
            case Value::Kind::Integer:
                // Negating INT64_MIN would overflow, which is undefined for signed integers, so
                // that value keeps a Unary node. The Currency case guards its scaled integer in
                // the same way.
                if (!negate || v.asInteger() != INT64_MIN) {
                    operand->value = Value::integer(negate ? -v.asInteger() : v.asInteger());
                    // The literal now begins at its sign, and messages should point there.
                    operand->pos = t.pos;
                    return operand;
                }
                break;
            case Value::Kind::Double:
                operand->value = Value::real(negate ? -v.asDouble() : v.asDouble());
                operand->pos = t.pos;
                return operand;
            case Value::Kind::Currency:
                if (!negate || v.asCurrency().scaled != INT64_MIN) {
                    operand->value = Value::currency(Currency{negate ? -v.asCurrency().scaled : v.asCurrency().scaled});
                    operand->pos = t.pos;
                    return operand;
                }
                break;
            default: break;
            }
        }
        auto n = make(Node::Kind::Unary, t.pos, type);
        n->op = op;
        std::vector<NodePtr> args;
        args.push_back(std::move(operand));
        return withArgs(std::move(n), std::move(args));
    }

    // The sign is read before parsePower, so it is looser than ^: -2^2 is -(2^2) = -4. The call to
    // itself handles repeated signs such as --2.
    NodePtr parseUnary()
    {
        const Token& t = peek();
        if (isSymbol(t, "-") || isSymbol(t, "+")) {
            next();
            enter(t);
            NodePtr operand = parseUnary();
            leave();
            return unary(t.text == "-" ? Op::Negate : Op::Plus, t, std::move(operand));
        }
        return parsePower();
    }

    // The exponent of ^ may carry its own sign: 2^-1.
    NodePtr parseExponent()
    {
        const Token& t = peek();
        if (isSymbol(t, "-") || isSymbol(t, "+")) {
            next();
            enter(t);
            NodePtr operand = parseExponent();
            leave();
            return unary(t.text == "-" ? Op::Negate : Op::Plus, t, std::move(operand));
        }
        // Goes to parsePrimary and not to parsePower, so that a further ^ is left to the loop
        // there.
        return parsePrimary();
    }

    // Groups to the left like the other operators: 2^3^2 is (2^3)^2 = 64.
    NodePtr parsePower()
    {
        NodePtr l = parsePrimary();
        while (isSymbol(peek(), "^")) {
            std::size_t pos = next().pos;
            NodePtr r = parseExponent();
            l = binary(Op::Power, pos, std::move(l), std::move(r));
        }
        return l;
    }

    NodePtr literal(const Token& t, Value v)
    {
        auto n = make(Node::Kind::Literal, t.pos, staticTypeOf(v.kind()));
        n->value = std::move(v);
        return n;
    }

    // Returns the index of the field, or -1. The second, folded comparison runs only after
    // sameName has failed for the whole list; in a single pass a folded match early in the list
    // could hide a sameName match further on.
    int findField(std::string_view name) const
    {
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (sameName(fields_[i].name, name)) return static_cast<int>(i);
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (equalFolded(fields_[i].name, name)) return static_cast<int>(i);
        return -1;
    }

    // The index counts in the list given to parseTree, so it has meaning only with that list. The
    // name is copied from the definition, so messages show the field's own spelling and not the
    // condition's.
    NodePtr fieldNode(const Token& t, int index)
    {
        const FieldDef& f = fields_[static_cast<std::size_t>(index)];
        auto n = make(Node::Kind::Field, t.pos, fieldStaticType(f.type));
        n->field = index;
        n->name = f.name;
        return n;
    }

    // Checks the number of arguments, works out the result type and refuses Binary where the
    // function cannot take it, in that order.
    NodePtr callNode(const Token& t, const Function* f, std::vector<NodePtr> args)
    {
        int count = static_cast<int>(args.size());
        if (count < f->minArgs || count > f->maxArgs) {
            // Limits of 2 and 2 read "2", 1 and 2 read "1 or 2", 1 and 3 read "from 1 to 3".
            std::string expected = f->minArgs == f->maxArgs ? std::to_string(f->minArgs)
                                   : f->maxArgs == f->minArgs + 1
                                       ? std::to_string(f->minArgs) + " or " + std::to_string(f->maxArgs)
                                       : "from " + std::to_string(f->minArgs) + " to " + std::to_string(f->maxArgs);
            site(t).fail(ErrorCode::ExprArgumentCount,
                         "The function " + std::string(f->name) + " takes " + expected +
                             (f->maxArgs == 1 && f->minArgs == 1 ? " argument" : " arguments") + ", not " +
                             std::to_string(count));
        }
        StaticType type = f->result;
        // A resultFromArg of 0 or more means the result is one of the arguments from that index
        // on, so their types are merged. Number and Null give Number, Null and Text give Text,
        // Number and Text give Any. A negative index keeps the fixed f->result.
        if (f->resultFromArg >= 0 && f->resultFromArg < count) {
            type = args[static_cast<std::size_t>(f->resultFromArg)]->type;
            for (std::size_t i = static_cast<std::size_t>(f->resultFromArg) + 1; i < args.size(); ++i)
                if (args[i]->type != type && args[i]->type != StaticType::Null) {
                    if (type == StaticType::Null) type = args[i]->type;
                    else type = StaticType::Any;
                }
            // All candidates are Null literals, so nothing is known about the type.
            if (type == StaticType::Null) type = StaticType::Any;
        }
        for (auto& a : args)
            if (a->type == StaticType::Bytes && f->name != "IsNull" && f->name != "Nz" && f->name != "IIf")
                site(*a).fail(ErrorCode::ExprTypeMismatch, "Type mismatch: " + describe(*a) + " cannot be given to " +
                                                               std::string(f->name));
        // The node keeps the pointer f itself, so the Function must live as long as the tree.
        auto n = make(Node::Kind::Call, t.pos, type);
        n->function = f;
        n->name = std::string(f->name);
        return withArgs(std::move(n), std::move(args));
    }

    // Reads one operand: a literal, a field, a call or a parenthesized condition. For bare names
    // the order of the tests matters: constants, reserved words, calls, fields, and last the
    // functions that need no parentheses.
    NodePtr parsePrimary()
    {
        const Token& t = peek();
        switch (t.kind) {
        case Token::Kind::End:
            // No break is needed, since fail throws; the same holds at the end of the Symbol case.
            site(t).fail(ErrorCode::ExprSyntax, "Syntax error: a value is missing at the end of the condition");
        case Token::Kind::Literal: next(); return literal(t, t.value);
        case Token::Kind::BracketName: {
            next();
            // A bracketed name is looked up among the fields only, so [Date] never means the
            // function.
            int index = findField(t.text);
            if (index < 0) site(t).fail(ErrorCode::ExprUnknownField, "Unknown field " + quote(t.text));
            return fieldNode(t, index);
        }
        case Token::Kind::Symbol:
            if (t.text == "(") {
                next();
                // Parentheses restart the grammar at its loosest level, which is why they count as
                // nesting. The inner tree is returned as it is, so grouping shows only in the
                // shape of the tree.
                enter(t);
                if (isWord(peek(), "Select"))
                    site(peek()).fail(ErrorCode::ExprSyntax, "Syntax error: a find condition cannot hold a query (Select)");
                NodePtr inner = parseImp();
                if (!acceptSymbol(")")) site(t).fail(ErrorCode::ExprSyntax, "Syntax error: this ( is not closed");
                leave();
                return inner;
            }
            site(t).fail(ErrorCode::ExprSyntax, "Syntax error: a value is missing before " + quote(t.text));
        case Token::Kind::Name: break;
        }

        // These and Null must be tested before the loop over reserved, which lists them too and
        // would reject them.
        if (isWord(t, "True") || isWord(t, "False")) {
            next();
            return literal(t, Value::boolean(isWord(t, "True")));
        }
        if (isWord(t, "Null")) {
            next();
            return literal(t, Value());
        }
        if (isWord(t, "Select"))
            site(t).fail(ErrorCode::ExprSyntax, "Syntax error: a find condition cannot hold a query (Select)");
        // Gives a = And b a message about the missing value rather than one about an unknown field
        // And.
        for (auto word : reserved)
            if (isWord(t, word))
                site(t).fail(ErrorCode::ExprSyntax, "Syntax error: a value is missing before " + quote(t.text));

        next();
        // A name followed by ( is always a call, even if a field has the same name.
        if (isSymbol(peek(), "(")) {
            const Function* f = findFunction(t.text);
            if (!f) site(t).fail(ErrorCode::ExprUnknownFunction, "Unknown function " + quote(t.text));
            const Token& open = next();
            enter(open);
            std::vector<NodePtr> args;
            if (!acceptSymbol(")")) {
                do {
                    args.push_back(parseImp());
                } while (acceptSymbol(","));
                if (!acceptSymbol(")"))
                    site(open).fail(ErrorCode::ExprSyntax, "Syntax error: the arguments of " + quote(t.text) +
                                                               " have no closing )");
            }
            leave();
            return callNode(t, f, std::move(args));
        }
        // Fields come before functions written without parentheses: with a field named Date, a
        // bare Date is the field and Date() the function.
        int index = findField(t.text);
        if (index >= 0) return fieldNode(t, index);
        // Date, Time and Now may be written without parentheses.
        if (const Function* f = findFunction(t.text); f && f->maxArgs == 0) return callNode(t, f, {});
        site(t).fail(ErrorCode::ExprUnknownField, "Unknown field " + quote(t.text));
    }

    // text_ and fields_ are borrowed, not copied, and must outlive the parser.
    std::string_view text_;
    const std::vector<FieldDef>& fields_;
    std::vector<Token> tokens_;
    // Index in tokens_ of the next unread token; it can pass the end, see next.
    std::size_t pos_ = 0;
    int depth_ = 0;
};

} // namespace

// Merges the stored types into the few kinds that the checks tell apart; all numeric widths and
// Currency are one Number. An unknown code gives Any, not an error.
StaticType fieldStaticType(int typeCode)
{
    switch (typeCode) {
    case type::Boolean: return StaticType::Boolean;
    case type::Byte:
    case type::Integer:
    case type::Long:
    case type::Currency:
    case type::Single:
    case type::Double: return StaticType::Number;
    case type::DateTime: return StaticType::Date;
    case type::Text:
    case type::Memo: return StaticType::Text;
    case type::Binary:
    case type::FixedBinary: return StaticType::Bytes;
    default: return StaticType::Any;
    }
}

// The Parser is a temporary and is gone on return. Nodes refer to the condition only by byte
// offset, so a later message that points into it needs the same text again.
std::unique_ptr<Node> parseTree(std::string_view text, const std::vector<FieldDef>& fields)
{
    return Parser(text, fields).parse();
}

} // namespace orvane::engine::expr
