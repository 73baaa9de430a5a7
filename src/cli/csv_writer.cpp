// CSV output of values.
#include "cli/csv_writer.h"

#include "engine/value_text.h"

namespace orvane::cli {

void appendCsvText(std::string& line, std::string_view text)
{
    if (text.empty()) {
        line += "\"\"";
        return;
    }
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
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
    if (v.isNull()) return;
    appendCsvText(line, engine::toText(v));
}

} // namespace orvane::cli
