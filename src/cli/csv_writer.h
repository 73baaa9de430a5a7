// Writing CSV (RFC 4180): fields are quoted only when they hold the
// delimiter (a comma unless asked otherwise), a quote, CR or LF; a null is an
// empty field (or the null text asked for), an empty text is "". Records end
// with CRLF.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/value.h"

namespace orvane::cli {

class CsvWriter {
public:
    // `nullText` empty: a null is an empty field. A text equal to a null text
    // is quoted, so that the two stay apart.
    explicit CsvWriter(char delimiter = ',', std::string nullText = {});

    char delimiter() const { return delimiter_; }
    // Appends a text field, quoted when it must be; an empty text becomes "".
    void appendText(std::string& line, std::string_view text) const;
    // Appends a value in its text form (engine/value_text.h).
    void appendValue(std::string& line, const engine::Value& v) const;

private:
    char delimiter_;
    std::string null_;
    std::array<bool, 256> mustQuote_{};
};

// The comma writer's appendText and appendValue.
void appendCsvText(std::string& line, std::string_view text);
void appendCsvValue(std::string& line, const engine::Value& v);

constexpr std::string_view csvRecordEnd = "\r\n";

} // namespace orvane::cli
