// The tokenizer of conditions.
#include "engine/expr/lexer.h"

#include <charconv>
#include <cmath>

#include "engine/expr/date_text.h"
#include "engine/expr/site.h"
#include "engine/value_text.h"

namespace orvane::engine::expr {
namespace {

// Plain ASCII test. Bytes of other scripts are not digits here; startsName takes them.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool startsName(char c)
{
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and fail
    // the >= 0x80 test. Taking every byte from 0x80 keeps multi-byte UTF-8 letters whole inside a
    // name without decoding them.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool continuesName(char c) { return startsName(c) || isDigit(c); }

// Tries the exact kinds before the inexact one. 12 becomes an Integer, 2.50 a Currency, and
// 1.23456 or 1e3 a Double. Whole digits too long for 64 bits fail the first attempt, have no point
// for the second, and so end as a Double as well.
Value numberLiteral(std::string_view s, const Site& site)
{
    bool whole = s.find_first_of(".eE") == std::string_view::npos;
    if (whole) {
        std::int64_t i = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), i);
        // Both checks are needed: ec reports overflow, ptr shows that the whole literal was read.
        if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return Value::integer(i);
    }
    // A decimal with at most four places is exact, as Currency is.
    std::size_t point = s.find('.');
    // Counts the places after the point: for 1.25, 4 - 1 - 1 = 2. A trailing point as in 3. gives
    // 0 and also qualifies.
    if (point != std::string_view::npos && s.find_first_of("eE") == std::string_view::npos &&
        s.size() - point - 1 <= 4) {
        Currency c;
        if (parseCurrency(s, c)) return Value::currency(c);
    }
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    // from_chars gives the same error for too large and too small and leaves d unset, so the sign
    // of the exponent decides: 1e-400 becomes 0, 1e400 fails.
    if (r.ec == std::errc::result_out_of_range) {
        std::size_t e = s.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        if (!tiny) site.fail(ErrorCode::ExprOverflow, "The number is too large");
        d = 0;
    } else if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(d)) {
        site.fail(ErrorCode::ExprSyntax, "Syntax error: malformed number");
    }
    return Value::real(d);
}

} // namespace

// Makes one pass, each branch reading one token and moving i just past it. The list closes with an
// End token placed at text.size(), so it is never empty, and the parser's clamped lookahead relies
// on that. Branches that report an error leave i where it is, so the loop depends on fail
// throwing.
std::vector<Token> tokenize(std::string_view text)
{
    std::vector<Token> out;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        Token t;
        t.pos = i;
        Site site{text, i};
        if (i >= text.size()) {
            out.push_back(t);
            return out;
        }
        char c = text[i];
        // A point starts a number only when a digit follows, as in .5; a lone point falls through
        // to the unexpected character error.
        if (isDigit(c) || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
            std::size_t j = i;
            while (j < text.size() && isDigit(text[j])) ++j;
            if (j < text.size() && text[j] == '.') {
                ++j;
                while (j < text.size() && isDigit(text[j])) ++j;
            }
            if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
                // Looks ahead with k so that the sign and the first digit are checked before j
                // moves. 2e+ is thus an error here, not the number 2 followed by a name.
                std::size_t k = j + 1;
                if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
                if (k >= text.size() || !isDigit(text[k]))
                    site.fail(ErrorCode::ExprSyntax, "Syntax error: the exponent of the number has no digits");
                while (k < text.size() && isDigit(text[k])) ++k;
                j = k;
            }
            // Without this, 12abc would split into a number and a name. The error points at the
            // offending character, not at the number: in 1.2.3 that is the second point.
            if (j < text.size() && (continuesName(text[j]) || text[j] == '.'))
                Site{text, j}.fail(ErrorCode::ExprSyntax, "Syntax error: unexpected text right after a number");
            t.kind = Token::Kind::Literal;
            t.value = numberLiteral(text.substr(i, j - i), site);
            i = j;
        } else if (c == '\'' || c == '"') {
            // Traced on '''': j = 1 and 2 are a doubled quote and add one ', then j = 3 has no
            // quote after it and closes the text. Two quotes alone give an empty text.
            std::string s;
            std::size_t j = i + 1;
            while (true) {
                if (j >= text.size())
                    site.fail(ErrorCode::ExprSyntax, std::string("Syntax error: the text beginning with ") + c +
                                                         " has no closing " + c);
                if (text[j] == c) {
                    if (j + 1 < text.size() && text[j + 1] == c) {  // a doubled quote stands for itself
                        s += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                s += text[j++];
            }
            t.kind = Token::Kind::Literal;
            t.value = Value::text(std::move(s));
            i = j + 1;
        } else if (c == '#') {
            // The next # closes the date; there is no way to escape one.
            std::size_t end = text.find('#', i + 1);
            if (end == std::string_view::npos) site.fail(ErrorCode::ExprSyntax, "Syntax error: the date has no closing #");
            DateTime d;
            if (!parseDateText(text.substr(i + 1, end - i - 1), d))
                site.fail(ErrorCode::ExprSyntax, "Syntax error: " + quote(text.substr(i, end - i + 1)) +
                                                     " is not a valid date or time (dates are month/day/year)");
            t.kind = Token::Kind::Literal;
            t.value = Value::dateTime(d);
            i = end + 1;
        } else if (c == '[') {
            // The first ] ends the name, so a bracketed name can hold spaces and symbols but no ].
            std::size_t end = text.find(']', i + 1);
            if (end == std::string_view::npos) site.fail(ErrorCode::ExprSyntax, "Syntax error: the name after [ has no closing ]");
            if (end == i + 1) site.fail(ErrorCode::ExprSyntax, "Syntax error: [] names no field");
            t.kind = Token::Kind::BracketName;
            t.text = std::string(text.substr(i + 1, end - i - 1));
            if (t.text.find('[') != std::string::npos)
                site.fail(ErrorCode::ExprSyntax, "Syntax error: a field name cannot contain [");
            i = end + 1;
        } else if (startsName(c)) {
            // Keywords come out as Name too; the parser tells them from fields by their position
            // and text.
            std::size_t j = i;
            while (j < text.size() && continuesName(text[j])) ++j;
            t.kind = Token::Kind::Name;
            t.text = std::string(text.substr(i, j - i));
            i = j;
        } else {
            // Pairs are tried before single characters, or <= would come out as < and =. At the
            // last character substr just returns one character, which matches no pair.
            std::string_view two = text.substr(i, 2);
            t.kind = Token::Kind::Symbol;
            if (two == "<>" || two == "<=" || two == ">=") {
                t.text = std::string(two);
                i += 2;
            } else if (two == "=<" || two == "=>") {
                // The reversed spellings are stored in the usual form, so the parser has only one
                // to look for.
                t.text = two == "=<" ? "<=" : ">=";
                i += 2;
            } else if (std::string_view("()=<>+-*/\\^&,").find(c) != std::string_view::npos) {
                t.text = std::string(1, c);
                i += 1;
            } else if (c == ';') {
                site.fail(ErrorCode::ExprSyntax, "Syntax error: a condition is one expression; ';' cannot end it or begin another");
            } else {
                // Bytes from 0x80 begin names, so this is one ASCII character.
                site.fail(ErrorCode::ExprSyntax, "Syntax error: unexpected character " + quote(text.substr(i, 1)));
            }
        }
        out.push_back(std::move(t));
    }
}

} // namespace orvane::engine::expr
