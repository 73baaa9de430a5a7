// CSV output of values. Export writes millions of these, so the common
// cases take no detour: text is checked for quoting in one pass over a table
// made once, and numbers are printed straight into the line.
#include "cli/csv_writer.h"

#include "engine/value_text.h"

namespace orvane::cli {

CsvWriter::CsvWriter(char delimiter, std::string nullText) : delimiter_(delimiter), null_(std::move(nullText))
{
    for (char c : {delimiter, '"', '\r', '\n'}) mustQuote_[static_cast<unsigned char>(c)] = true;
}

void CsvWriter::appendText(std::string& line, std::string_view text) const
{
    if (text.empty()) {
        line += "\"\"";
        return;
    }
    bool quote = !null_.empty() && text == null_;
    for (std::size_t i = 0; i < text.size() && !quote; ++i) quote = mustQuote_[static_cast<unsigned char>(text[i])];
    if (!quote) {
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

void CsvWriter::appendValue(std::string& line, const engine::Value& v) const
{
    switch (v.kind()) {
    case engine::Value::Kind::Null: line += null_; return;
    case engine::Value::Kind::Text: appendText(line, v.asText()); return;
    default:
        // Numbers, dates, Yes/No and hex bytes hold no quote or line break
        // and are never empty; the delimiter may be one of their characters.
        if (delimiter_ == ',' || delimiter_ == '\t' || delimiter_ == ';' || delimiter_ == '|') {
            engine::appendText(line, v);
            return;
        }
        appendText(line, engine::toText(v));
        return;
    }
}

namespace {
const CsvWriter commaWriter;
} // namespace

void appendCsvText(std::string& line, std::string_view text) { commaWriter.appendText(line, text); }
void appendCsvValue(std::string& line, const engine::Value& v) { commaWriter.appendValue(line, v); }

} // namespace orvane::cli
