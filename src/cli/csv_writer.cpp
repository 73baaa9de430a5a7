// CSV output of values. Export writes millions of these, so the common
// cases take no detour: text is checked for quoting in one pass, and numbers
// are printed straight into the line.
#include "cli/csv_writer.h"

#include <array>

#include "engine/value_text.h"

namespace orvane::cli {
namespace {

constexpr std::array<bool, 256> quoteTable()
{
    std::array<bool, 256> t{};
    t[static_cast<unsigned char>(',')] = true;
    t[static_cast<unsigned char>('"')] = true;
    t[static_cast<unsigned char>('\r')] = true;
    t[static_cast<unsigned char>('\n')] = true;
    return t;
}
constexpr std::array<bool, 256> mustQuote = quoteTable();

bool needsQuotes(std::string_view text)
{
    for (char c : text)
        if (mustQuote[static_cast<unsigned char>(c)]) return true;
    return false;
}

} // namespace

void appendCsvText(std::string& line, std::string_view text)
{
    if (text.empty()) {
        line += "\"\"";
        return;
    }
    if (!needsQuotes(text)) {
        line += text;
        return;
    }
    line += '"';
    for (char c : text) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

void appendCsvValue(std::string& line, const engine::Value& v)
{
    switch (v.kind()) {
    case engine::Value::Kind::Null: return;
    case engine::Value::Kind::Text: appendCsvText(line, v.asText()); return;
    default:
        // Numbers, dates, Yes/No and hex bytes never hold a comma, a quote
        // or a line break, and are never empty.
        engine::appendText(line, v);
        return;
    }
}

} // namespace orvane::cli
