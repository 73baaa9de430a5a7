// Compiling and evaluating xBase key expressions: a small recursive-descent
// parser that builds a tree of evaluators, each with the type and length
// that dBase and FoxPro give the same expression.
#include "engine/xbase/index/key_expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "engine/datetime.h"
#include "engine/error.h"
#include "engine/names.h"
#include "engine/xbase/index/julian_day.h"

namespace orvane::engine::xbase::index {

// An evaluated value: text (character and date, as DTOS gives it), number
// (numeric, and the Julian day of a date) or truth (logical).
struct Val {
    KeyType type = KeyType::Character;
    std::string s;
    double n = 0;
    bool b = false;
    bool blank = false;
};

struct ExprNode {
    ExprShape shape;
    std::function<void(const std::uint8_t*, Val&)> eval;
    bool literal = false;  // a constant: `constant` holds its value
    Val constant;
};

namespace {

using NodePtr = std::shared_ptr<ExprNode>;

[[noreturn]] void cannot(const std::string& why) { throw Error(ErrorCode::NotYetSupported, why); }

bool isBlank(const std::uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != 0) return false;
    return true;
}

// A stored number as dBase reads it: blanks, a sign, digits, one point; what
// follows a malformed number is ignored, as VAL() ignores it.
double parseNumber(const std::uint8_t* p, int n, bool& blank)
{
    int i = 0;
    while (i < n && (p[i] == ' ' || p[i] == 0)) ++i;
    blank = i == n;
    bool negative = false;
    if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    std::string digits;
    bool point = false;
    for (; i < n; ++i) {
        char c = static_cast<char>(p[i]);
        if (c >= '0' && c <= '9') digits += c;
        else if ((c == '.' || c == ',') && !point) { point = true; digits += '.'; }
        else break;
    }
    double v = 0;
    if (!digits.empty() && digits != ".") std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return negative ? -v : v;
}

std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string ltrim(std::string s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

// STR(n, width, decimals): right-aligned, rounded; fewer decimals when the
// number does not fit, asterisks when even the whole part does not.
std::string strOf(double v, int width, int decimals)
{
    for (int d = decimals; d >= 0; --d) {
        std::string t = numberText(v, d);
        if (static_cast<int>(t.size()) <= width) return std::string(static_cast<std::size_t>(width) - t.size(), ' ') + t;
    }
    return std::string(static_cast<std::size_t>(width), '*');
}

enum class Tok { End, Name, Number, String, Date, Op, LParen, RParen, Comma, Arrow, True, False, And, Or, Not };

struct Token {
    Tok kind = Tok::End;
    std::string text;
};

class Parser {
public:
    Parser(const std::string& text, const std::vector<FieldDescriptor>& fields, const std::string& alias,
           std::vector<int>& used)
        : text_(text), fields_(fields), alias_(upperAscii(alias)), used_(used)
    {
        next();
    }

    NodePtr parse()
    {
        NodePtr n = orExpr();
        if (tok_.kind != Tok::End) cannot("unexpected " + quote(tok_.text));
        return n;
    }

private:
    void next()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
        tok_ = Token{};
        if (at_ >= text_.size()) return;
        char c = text_[at_];
        auto take = [&](Tok k, std::size_t n) {
            tok_ = Token{k, text_.substr(at_, n)};
            at_ += n;
        };
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t e = at_;
            while (e < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[e])) || text_[e] == '_')) ++e;
            return take(Tok::Name, e - at_);
        }
        if (c == '.') {
            // .AND. .OR. .NOT. .T. .F. .Y. .N., or a number such as .5
            std::size_t e = at_ + 1;
            while (e < text_.size() && std::isalpha(static_cast<unsigned char>(text_[e]))) ++e;
            if (e > at_ + 1 && e < text_.size() && text_[e] == '.') {
                std::string w = upperAscii(text_.substr(at_ + 1, e - at_ - 1));
                Tok k = w == "AND" ? Tok::And : w == "OR" ? Tok::Or : w == "NOT" ? Tok::Not
                      : (w == "T" || w == "Y") ? Tok::True : (w == "F" || w == "N") ? Tok::False : Tok::End;
                if (k == Tok::End) cannot("unknown operator " + quote(text_.substr(at_, e + 1 - at_)));
                return take(k, e + 1 - at_);
            }
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            std::size_t e = at_;
            while (e < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[e])) || text_[e] == '.')) ++e;
            return take(Tok::Number, e - at_);
        }
        if (c == '"' || c == '\'' || c == '[') {
            char close = c == '[' ? ']' : c;
            std::size_t e = text_.find(close, at_ + 1);
            if (e == std::string::npos) cannot("a text literal is not closed");
            tok_ = Token{Tok::String, text_.substr(at_ + 1, e - at_ - 1)};
            at_ = e + 1;
            return;
        }
        if (c == '{') {
            std::size_t e = text_.find('}', at_ + 1);
            if (e == std::string::npos) cannot("a date literal is not closed");
            tok_ = Token{Tok::Date, text_.substr(at_ + 1, e - at_ - 1)};
            at_ = e + 1;
            return;
        }
        if (text_.compare(at_, 2, "->") == 0) return take(Tok::Arrow, 2);
        for (const char* op : {"==", "<>", "!=", "<=", ">="})
            if (text_.compare(at_, 2, op) == 0) return take(Tok::Op, 2);
        if (c == '(') return take(Tok::LParen, 1);
        if (c == ')') return take(Tok::RParen, 1);
        if (c == ',') return take(Tok::Comma, 1);
        if (c == '!') return take(Tok::Not, 1);
        if (std::string("+-*/=<>#$").find(c) != std::string::npos) return take(Tok::Op, 1);
        cannot("unexpected character " + quote(std::string(1, c)));
    }

    void expect(Tok k, const char* what)
    {
        if (tok_.kind != k) cannot(std::string("expected ") + what);
        next();
    }

    static NodePtr node(ExprShape shape, std::function<void(const std::uint8_t*, Val&)> eval)
    {
        auto n = std::make_shared<ExprNode>();
        n->shape = shape;
        n->eval = std::move(eval);
        return n;
    }

    static NodePtr constant(Val v, ExprShape shape)
    {
        NodePtr n = node(shape, [v](const std::uint8_t*, Val& out) { out = v; });
        n->literal = true;
        n->constant = std::move(v);
        return n;
    }

    static void requireType(const NodePtr& n, KeyType t, const std::string& where)
    {
        static const auto name = [](KeyType k) {
            switch (k) {
            case KeyType::Character: return "text";
            case KeyType::Numeric: return "a number";
            case KeyType::Date: return "a date";
            default: return "a logical value";
            }
        };
        if (n->shape.type != t) cannot(where + " needs " + name(t) + ", not " + name(n->shape.type));
    }

    // A whole-number literal argument (widths and positions fix the key length).
    static int literalInt(const NodePtr& n, const std::string& where)
    {
        if (!n->literal || n->constant.type != KeyType::Numeric)
            cannot(where + " needs a number written out, not an expression");
        return static_cast<int>(n->constant.n);
    }

    NodePtr orExpr()
    {
        NodePtr l = andExpr();
        while (tok_.kind == Tok::Or) {
            next();
            NodePtr r = andExpr();
            requireType(l, KeyType::Logical, ".OR.");
            requireType(r, KeyType::Logical, ".OR.");
            l = node({KeyType::Logical, 1, 0}, [l, r](const std::uint8_t* rec, Val& out) {
                Val a, b;
                l->eval(rec, a);
                if (!a.b) r->eval(rec, b);
                out = Val{KeyType::Logical, {}, 0, a.b || b.b, false};
            });
        }
        return l;
    }

    NodePtr andExpr()
    {
        NodePtr l = notExpr();
        while (tok_.kind == Tok::And) {
            next();
            NodePtr r = notExpr();
            requireType(l, KeyType::Logical, ".AND.");
            requireType(r, KeyType::Logical, ".AND.");
            l = node({KeyType::Logical, 1, 0}, [l, r](const std::uint8_t* rec, Val& out) {
                Val a, b;
                l->eval(rec, a);
                if (a.b) r->eval(rec, b);
                out = Val{KeyType::Logical, {}, 0, a.b && b.b, false};
            });
        }
        return l;
    }

    NodePtr notExpr()
    {
        if (tok_.kind == Tok::Not) {
            next();
            NodePtr a = notExpr();
            requireType(a, KeyType::Logical, ".NOT.");
            return node({KeyType::Logical, 1, 0}, [a](const std::uint8_t* rec, Val& out) {
                a->eval(rec, out);
                out.b = !out.b;
            });
        }
        return comparison();
    }

    NodePtr comparison()
    {
        NodePtr l = additive();
        if (tok_.kind != Tok::Op || std::string("+-*/").find(tok_.text[0]) != std::string::npos) return l;
        std::string op = tok_.text;
        next();
        NodePtr r = additive();
        if (l->shape.type != r->shape.type) cannot("the two sides of " + quote(op) + " are of different types");
        if (op == "$") {
            requireType(l, KeyType::Character, "$");
            return node({KeyType::Logical, 1, 0}, [l, r](const std::uint8_t* rec, Val& out) {
                Val a, b;
                l->eval(rec, a);
                r->eval(rec, b);
                out = Val{KeyType::Logical, {}, 0, b.s.find(a.s) != std::string::npos, false};
            });
        }
        if (l->shape.type == KeyType::Logical && op != "=" && op != "==" && op != "<>" && op != "#" && op != "!=")
            cannot("logical values are compared only for equality");
        return node({KeyType::Logical, 1, 0}, [l, r, op](const std::uint8_t* rec, Val& out) {
            Val a, b;
            l->eval(rec, a);
            r->eval(rec, b);
            int c = 0;
            if (a.type == KeyType::Character) {
                // SET EXACT OFF, as both programs start: "=" compares up to
                // the length of the right side.
                if (op == "=" || op == "<>" || op == "#" || op == "!=") {
                    std::string left = a.s.substr(0, std::min(a.s.size(), b.s.size()));
                    c = left < b.s ? -1 : left > b.s ? 1 : 0;
                } else {
                    std::string x = a.s, y = b.s;
                    if (op != "==") {
                        x.resize(std::max(x.size(), y.size()), ' ');
                        y.resize(x.size(), ' ');
                    }
                    c = x < y ? -1 : x > y ? 1 : 0;
                }
            } else if (a.type == KeyType::Logical) {
                c = a.b == b.b ? 0 : 1;
            } else {
                c = a.n < b.n ? -1 : a.n > b.n ? 1 : 0;
            }
            bool t = op == "=" || op == "==" ? c == 0 : op == "<>" || op == "#" || op == "!=" ? c != 0
                   : op == "<" ? c < 0 : op == "<=" ? c <= 0 : op == ">" ? c > 0 : c >= 0;
            out = Val{KeyType::Logical, {}, 0, t, false};
        });
    }

    NodePtr additive()
    {
        NodePtr l = multiplicative();
        while (tok_.kind == Tok::Op && (tok_.text == "+" || tok_.text == "-")) {
            bool plus = tok_.text == "+";
            next();
            NodePtr r = multiplicative();
            l = arithmetic(l, r, plus);
        }
        return l;
    }

    static NodePtr arithmetic(const NodePtr& l, const NodePtr& r, bool plus)
    {
        KeyType a = l->shape.type, b = r->shape.type;
        if (a == KeyType::Character && b == KeyType::Character) {
            ExprShape s{KeyType::Character, l->shape.length + r->shape.length, 0};
            if (plus)
                return node(s, [l, r](const std::uint8_t* rec, Val& out) {
                    Val y;
                    l->eval(rec, out);
                    r->eval(rec, y);
                    out.s += y.s;
                });
            // a - b: the trailing blanks of a move to the end.
            return node(s, [l, r](const std::uint8_t* rec, Val& out) {
                Val y;
                l->eval(rec, out);
                r->eval(rec, y);
                std::size_t n = out.s.size();
                out.s = rtrim(out.s) + y.s;
                out.s.resize(n + y.s.size(), ' ');
            });
        }
        if (a == KeyType::Numeric && b == KeyType::Numeric) {
            ExprShape s{KeyType::Numeric, 8, std::max(l->shape.decimals, r->shape.decimals)};
            return node(s, [l, r, plus](const std::uint8_t* rec, Val& out) {
                Val y;
                l->eval(rec, out);
                r->eval(rec, y);
                out.n = plus ? out.n + y.n : out.n - y.n;
                out.blank = false;
            });
        }
        if (a == KeyType::Date && b == KeyType::Numeric) {
            return node({KeyType::Date, 8, 0}, [l, r, plus](const std::uint8_t* rec, Val& out) {
                Val y;
                l->eval(rec, out);
                r->eval(rec, y);
                if (out.blank) return;
                out.n = plus ? out.n + std::floor(y.n) : out.n - std::floor(y.n);
                out.s = dtosOfJulianDay(out.n);
            });
        }
        if (a == KeyType::Date && b == KeyType::Date && !plus) {
            return node({KeyType::Numeric, 8, 0}, [l, r](const std::uint8_t* rec, Val& out) {
                Val x, y;
                l->eval(rec, x);
                r->eval(rec, y);
                out = Val{KeyType::Numeric, {}, x.n - y.n, false, false};
            });
        }
        cannot(std::string("\"") + (plus ? "+" : "-") + "\" does not join these types");
    }

    NodePtr multiplicative()
    {
        NodePtr l = unary();
        while (tok_.kind == Tok::Op && (tok_.text == "*" || tok_.text == "/")) {
            bool times = tok_.text == "*";
            next();
            NodePtr r = unary();
            requireType(l, KeyType::Numeric, times ? "\"*\"" : "\"/\"");
            requireType(r, KeyType::Numeric, times ? "\"*\"" : "\"/\"");
            ExprShape s{KeyType::Numeric, 8, times ? l->shape.decimals + r->shape.decimals : std::max(l->shape.decimals, 2)};
            l = node(s, [l, r, times](const std::uint8_t* rec, Val& out) {
                Val y;
                l->eval(rec, out);
                r->eval(rec, y);
                out.n = times ? out.n * y.n : (y.n == 0 ? 0 : out.n / y.n);
                out.blank = false;
            });
        }
        return l;
    }

    NodePtr unary()
    {
        if (tok_.kind == Tok::Op && (tok_.text == "-" || tok_.text == "+")) {
            bool minus = tok_.text == "-";
            next();
            NodePtr a = unary();
            requireType(a, KeyType::Numeric, "a sign");
            if (!minus) return a;
            if (a->literal) {
                Val v = a->constant;
                v.n = -v.n;
                return constant(v, a->shape);
            }
            return node(a->shape, [a](const std::uint8_t* rec, Val& out) {
                a->eval(rec, out);
                out.n = -out.n;
            });
        }
        return primary();
    }

    NodePtr dateLiteral(const std::string& text)
    {
        std::string t = text;
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        if (t.empty() || t == "^") return constant(Val{KeyType::Date, std::string(8, ' '), 0, false, true}, {KeyType::Date, 8, 0});
        int y = 0, m = 0, d = 0;
        char sep1 = 0, sep2 = 0;
        bool ok = false;
        if (t[0] == '^') {  // {^1999-12-31}: the same in every setting
            ok = std::sscanf(t.c_str() + 1, "%d%c%d%c%d", &y, &sep1, &m, &sep2, &d) == 5;
        } else {  // {12/31/1999}: month first, as SET DATE AMERICAN, the default
            ok = std::sscanf(t.c_str(), "%d%c%d%c%d", &m, &sep1, &d, &sep2, &y) == 5;
            if (ok && y < 100) y += 1900;
        }
        if (!ok || m < 1 || m > 12 || d < 1 || d > 31) cannot("the date " + quote(text) + " cannot be read");
        double j = julianDay(y, m, d);
        return constant(Val{KeyType::Date, dtosOfJulianDay(j), j, false, false}, {KeyType::Date, 8, 0});
    }

    NodePtr primary()
    {
        Token t = tok_;
        switch (t.kind) {
        case Tok::Number: {
            next();
            double v = 0;
            std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
            auto dot = t.text.find('.');
            int decimals = dot == std::string::npos ? 0 : static_cast<int>(t.text.size() - dot - 1);
            return constant(Val{KeyType::Numeric, {}, v, false, false}, {KeyType::Numeric, 8, decimals});
        }
        case Tok::String:
            next();
            return constant(Val{KeyType::Character, t.text, 0, false, false},
                            {KeyType::Character, static_cast<int>(t.text.size()), 0});
        case Tok::Date: next(); return dateLiteral(t.text);
        case Tok::True:
        case Tok::False:
            next();
            return constant(Val{KeyType::Logical, {}, 0, t.kind == Tok::True, false}, {KeyType::Logical, 1, 0});
        case Tok::LParen: {
            next();
            NodePtr n = orExpr();
            expect(Tok::RParen, "\")\"");
            return n;
        }
        case Tok::Name: break;
        default: cannot(t.kind == Tok::End ? "the expression ends too soon" : "unexpected " + quote(t.text));
        }
        next();
        std::string name = upperAscii(t.text);
        if (tok_.kind == Tok::Arrow) {
            next();
            if (tok_.kind != Tok::Name) cannot("expected a field name after \"->\"");
            if (name != "FIELD" && name != "_FIELD" && name != alias_)
                cannot(quote(name) + " is not this table's alias");
            name = upperAscii(tok_.text);
            next();
            return field(name);
        }
        if (tok_.kind == Tok::LParen) {
            next();
            std::vector<NodePtr> args;
            if (tok_.kind != Tok::RParen) {
                args.push_back(orExpr());
                while (tok_.kind == Tok::Comma) {
                    next();
                    args.push_back(orExpr());
                }
            }
            expect(Tok::RParen, "\")\"");
            return function(name, args);
        }
        return field(name);
    }

    NodePtr field(const std::string& name)
    {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const FieldDescriptor& d = fields_[i];
            if (d.system() || upperAscii(d.name) != name) continue;
            if (std::find(used_.begin(), used_.end(), static_cast<int>(i)) == used_.end())
                used_.push_back(static_cast<int>(i));
            int off = d.offset, len = d.length;
            switch (d.type) {
            case 'C':
                return node({KeyType::Character, len, 0}, [off, len](const std::uint8_t* rec, Val& out) {
                    out.type = KeyType::Character;
                    out.s.assign(reinterpret_cast<const char*>(rec + off), static_cast<std::size_t>(len));
                    out.blank = false;
                });
            case 'N':
            case 'F':
                return node({KeyType::Numeric, 8, d.decimals}, [off, len](const std::uint8_t* rec, Val& out) {
                    out.type = KeyType::Numeric;
                    out.n = parseNumber(rec + off, len, out.blank);
                });
            case 'D':
                return node({KeyType::Date, 8, 0}, [off](const std::uint8_t* rec, Val& out) {
                    out.type = KeyType::Date;
                    out.s.assign(reinterpret_cast<const char*>(rec + off), 8);
                    out.blank = isBlank(rec + off, 8);
                    out.n = 0;
                    if (out.blank) return;
                    int y = 0, m = 0, dd = 0;
                    bool digits = std::all_of(out.s.begin(), out.s.end(), [](char c) { return c >= '0' && c <= '9'; });
                    if (digits && std::sscanf(out.s.c_str(), "%4d%2d%2d", &y, &m, &dd) == 3 && m >= 1 && m <= 12 &&
                        dd >= 1 && dd <= 31)
                        out.n = julianDay(y, m, dd);
                });
            case 'L':
                return node({KeyType::Logical, 1, 0}, [off](const std::uint8_t* rec, Val& out) {
                    char c = static_cast<char>(rec[off]);
                    out.type = KeyType::Logical;
                    out.b = c == 'T' || c == 't' || c == 'Y' || c == 'y';
                    out.blank = false;
                });
            default:
                cannot("the field " + quote(name) + " is of type " + std::string(1, d.type) +
                       ", which Orvane does not index");
            }
        }
        cannot("the table has no field " + quote(name));
    }

    NodePtr function(const std::string& name, const std::vector<NodePtr>& a)
    {
        auto arity = [&](std::size_t low, std::size_t high) {
            if (a.size() < low || a.size() > high) cannot(name + "() takes " + std::to_string(low) +
                                                          (high != low ? " to " + std::to_string(high) : "") +
                                                          " arguments");
        };
        const std::string where = name + "()";
        if (name == "UPPER" || name == "LOWER") {
            arity(1, 1);
            requireType(a[0], KeyType::Character, where);
            bool up = name == "UPPER";
            NodePtr x = a[0];
            // Letters a to z only: the other bytes depend on the code page.
            return node(x->shape, [x, up](const std::uint8_t* rec, Val& out) {
                x->eval(rec, out);
                for (auto& c : out.s) {
                    if (up && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
                    if (!up && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
                }
            });
        }
        if (name == "DTOC") {
            // DTOC(d, 1) is FoxPro's DTOS; without the 1 the text follows SET DATE.
            arity(1, 2);
            if (a.size() != 2 || literalInt(a[1], where) != 1)
                cannot("DTOC() without the argument 1 depends on the program's date setting");
        }
        if (name == "DTOS" || name == "DTOC") {
            arity(1, name == "DTOC" ? 2 : 1);
            requireType(a[0], KeyType::Date, where);
            NodePtr x = a[0];
            return node({KeyType::Character, 8, 0}, [x](const std::uint8_t* rec, Val& out) {
                x->eval(rec, out);
                out.type = KeyType::Character;
                if (out.blank) out.s.assign(8, ' ');
                out.blank = false;
            });
        }
        if (name == "STR") {
            arity(1, 3);
            requireType(a[0], KeyType::Numeric, where);
            int width = a.size() > 1 ? literalInt(a[1], where) : 10;
            int decimals = a.size() > 2 ? literalInt(a[2], where) : 0;
            if (width < 1 || width > 255 || decimals < 0 || decimals > 18) cannot(where + " has a width out of range");
            NodePtr x = a[0];
            return node({KeyType::Character, width, 0}, [x, width, decimals](const std::uint8_t* rec, Val& out) {
                x->eval(rec, out);
                out.s = strOf(out.n, width, decimals);
                out.type = KeyType::Character;
                out.blank = false;
            });
        }
        if (name == "SUBSTR" || name == "LEFT" || name == "RIGHT") {
            bool sub = name == "SUBSTR";
            arity(2, sub ? 3 : 2);
            requireType(a[0], KeyType::Character, where);
            int whole = a[0]->shape.length;
            int start = 1, count = 0;
            if (sub) {
                start = literalInt(a[1], where);
                if (start < 1) start = 1;
                count = a.size() > 2 ? literalInt(a[2], where) : whole - start + 1;
            } else {
                count = literalInt(a[1], where);
            }
            count = std::clamp(count, 0, std::max(0, sub ? whole - start + 1 : whole));
            bool right = name == "RIGHT";
            NodePtr x = a[0];
            return node({KeyType::Character, count, 0}, [x, start, count, right](const std::uint8_t* rec, Val& out) {
                x->eval(rec, out);
                std::size_t n = out.s.size(), c = static_cast<std::size_t>(count);
                if (right) out.s = out.s.substr(n > c ? n - c : 0);
                else out.s = static_cast<std::size_t>(start - 1) < n ? out.s.substr(static_cast<std::size_t>(start - 1), c) : "";
            });
        }
        if (name == "TRIM" || name == "RTRIM" || name == "LTRIM" || name == "ALLTRIM") {
            arity(1, 1);
            requireType(a[0], KeyType::Character, where);
            NodePtr x = a[0];
            bool left = name == "LTRIM" || name == "ALLTRIM", right = name != "LTRIM";
            return node(x->shape, [x, left, right](const std::uint8_t* rec, Val& out) {
                x->eval(rec, out);
                if (right) out.s = rtrim(std::move(out.s));
                if (left) out.s = ltrim(std::move(out.s));
            });
        }
        if (name == "IIF") {
            arity(3, 3);
            requireType(a[0], KeyType::Logical, where);
            if (a[1]->shape.type != a[2]->shape.type) cannot(where + " has branches of different types");
            ExprShape s = a[1]->shape;
            s.length = std::max(a[1]->shape.length, a[2]->shape.length);
            s.decimals = std::max(a[1]->shape.decimals, a[2]->shape.decimals);
            NodePtr c = a[0], x = a[1], y = a[2];
            return node(s, [c, x, y](const std::uint8_t* rec, Val& out) {
                c->eval(rec, out);
                (out.b ? x : y)->eval(rec, out);
            });
        }
        if (name == "VAL") {
            arity(1, 1);
            requireType(a[0], KeyType::Character, where);
            NodePtr x = a[0];
            return node({KeyType::Numeric, 8, 2}, [x](const std::uint8_t* rec, Val& out) {
                x->eval(rec, out);
                bool blank = false;
                double v = parseNumber(reinterpret_cast<const std::uint8_t*>(out.s.data()), static_cast<int>(out.s.size()), blank);
                out = Val{KeyType::Numeric, {}, v, false, false};
            });
        }
        if (name == "DELETED") {
            arity(0, 0);
            return node({KeyType::Logical, 1, 0}, [](const std::uint8_t* rec, Val& out) {
                out = Val{KeyType::Logical, {}, 0, rec[0] == '*', false};
            });
        }
        cannot("the function " + name + "() is not one Orvane evaluates");
    }

    std::string text_;
    const std::vector<FieldDescriptor>& fields_;
    std::string alias_;
    std::vector<int>& used_;
    std::size_t at_ = 0;
    Token tok_;
};

} // namespace

std::string numberText(double value, int decimals)
{
    // Halves round away from zero, as dBase rounds.
    double scale = std::pow(10.0, decimals);
    if (std::fabs(value) * scale < 9e15) value = std::round(value * scale) / scale;
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    // "-0.00" is zero.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

KeyExpression::KeyExpression(const std::string& text, const std::vector<FieldDescriptor>& fields,
                             const std::string& alias)
    : text_(text)
{
    Parser p(text, fields, alias, fieldsUsed_);
    NodePtr n = p.parse();
    shape_ = n->shape;
    root_ = std::make_unique<ExprNode>(*n);
}

KeyExpression::~KeyExpression() = default;
KeyExpression::KeyExpression(KeyExpression&&) noexcept = default;
KeyExpression& KeyExpression::operator=(KeyExpression&&) noexcept = default;

Key KeyExpression::evaluate(const std::uint8_t* record, int keyLength) const
{
    Val v;
    root_->eval(record, v);
    Key k;
    k.type = shape_.type;
    switch (shape_.type) {
    case KeyType::Character:
        k.text = std::move(v.s);
        k.text.resize(static_cast<std::size_t>(keyLength > 0 ? keyLength : shape_.length), ' ');
        break;
    case KeyType::Numeric:
        k.number = v.blank ? 0 : v.n;
        k.text = numberText(k.number, shape_.decimals);
        k.blank = v.blank;
        break;
    case KeyType::Date:
        k.text = v.blank ? std::string(8, ' ') : v.s;
        k.number = v.blank ? 0 : v.n;
        k.blank = v.blank;
        break;
    case KeyType::Logical: k.text = v.b ? "T" : "F"; break;
    }
    return k;
}

bool KeyExpression::test(const std::uint8_t* record) const
{
    Val v;
    root_->eval(record, v);
    return v.b;
}

} // namespace orvane::engine::xbase::index
