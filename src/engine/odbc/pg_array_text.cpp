// Writing values as elements of a PostgreSQL array literal.
#include "engine/odbc/pg_array_text.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "engine/datetime.h"

namespace orvane::engine::odbc {
namespace {

// A quoted element: '"' and '\' are escaped, anything else is as it is.
void appendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

template <typename Number>
void appendNumber(std::string& out, Number n)
{
    if (std::isnan(n)) { out += "NaN"; return; }
    if (std::isinf(n)) { out += n < 0 ? "-Infinity" : "Infinity"; return; }
    char b[64];
    auto r = std::to_chars(b, b + sizeof b, n);  // the shortest text that reads back exactly
    out.append(b, r.ptr);
}

void appendElement(std::string& out, const Statement::Param& p)
{
    const Value& v = p.value;
    char b[64];
    switch (v.kind()) {
    case Value::Kind::Null: out += "NULL"; return;
    case Value::Kind::Boolean: out += v.asBoolean() ? 't' : 'f'; return;
    case Value::Kind::Integer: out += std::to_string(v.asInteger()); return;
    case Value::Kind::Currency: {
        std::int64_t s = v.asCurrency().scaled;
        std::uint64_t mag = s < 0 ? 0 - static_cast<std::uint64_t>(s) : static_cast<std::uint64_t>(s);
        std::snprintf(b, sizeof b, "%s%" PRIu64 ".%04" PRIu64, s < 0 ? "-" : "", mag / 10000, mag % 10000);
        out += b;
        return;
    }
    case Value::Kind::Single: appendNumber(out, v.asSingle()); return;
    case Value::Kind::Double: appendNumber(out, v.asDouble()); return;
    case Value::Kind::DateTime: {
        CivilDateTime c = splitDateTime(v.asDateTime());
        if (p.sqlType == SQL_TYPE_TIME) std::snprintf(b, sizeof b, "%02d:%02d:%02d", c.hour, c.minute, c.second);
        else if (p.sqlType == SQL_TYPE_DATE) std::snprintf(b, sizeof b, "%04d-%02d-%02d", c.year, c.month, c.day);
        else
            std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
        appendQuoted(out, b);
        return;
    }
    case Value::Kind::Text: appendQuoted(out, v.asText()); return;
    case Value::Kind::Bytes: {
        static const char digits[] = "0123456789abcdef";
        std::string text = "\\x";
        for (std::uint8_t byte : v.asBytes()) {
            text += digits[byte >> 4];
            text += digits[byte & 0xF];
        }
        appendQuoted(out, text);
        return;
    }
    }
}

} // namespace

std::string arrayLiteral(const std::vector<Statement::Param>& params, std::size_t column, std::size_t columns)
{
    std::string out = "{";
    for (std::size_t i = column; i < params.size(); i += columns) {
        if (i != column) out += ',';
        appendElement(out, params[i]);
    }
    out += '}';
    return out;
}

} // namespace orvane::engine::odbc
