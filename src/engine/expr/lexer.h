// Splits a condition into tokens: literals, names, operators.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/value.h"

namespace orvane::engine::expr {

struct Token {
    enum class Kind {
        End,
        Literal,      // a number, 'text' or "text", #date#: in value
        Name,         // a bare name or keyword: in text
        BracketName,  // [a name]: in text, without the brackets
        Symbol,       // ( ) , = <> < > <= >= + - * / \ ^ &: in text
    };
    Kind kind = Kind::End;
    std::size_t pos = 0;  // byte offset of the first character
    std::string text;
    Value value;
};

// Throws Error ExprSyntax (an unclosed quote, bracket or #, a character that
// belongs to no token, a ; or a malformed number or date) or ExprOverflow
// (a number too large to hold).
std::vector<Token> tokenize(std::string_view text);

} // namespace orvane::engine::expr
