// Reading CSV (RFC 4180) one record at a time: fields separated by commas,
// records by CRLF, LF or CR; a field in double quotes may hold commas, line
// breaks and doubled quotes. A UTF-8 byte order mark at the start is skipped.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace orvane::cli {

struct CsvField {
    std::string text;
    bool quoted = false;  // "" (quoted, empty) is an empty text; an empty unquoted field is a null
};

struct CsvRecord {
    std::vector<CsvField> fields;
    long line = 0;  // the line on which the record starts, from 1
};

class CsvReader {
public:
    explicit CsvReader(std::istream& in) : in_(*in.rdbuf()), buffer_(bufferSize) {}

    // Reads the next record; false at the end of the input. Throws
    // Error(InvalidArgument) naming the line for a malformed record: a quote
    // inside an unquoted field, text after a closing quote, or a quoted field
    // that is never closed.
    bool next(CsvRecord& record);

private:
    // The input is read in blocks of its own, so that runs of plain
    // characters are found and copied at once rather than byte by byte.
    int peek() { return at_ < end_ || refill() ? static_cast<unsigned char>(*at_) : eof; }
    int take() { return at_ < end_ || refill() ? static_cast<unsigned char>(*at_++) : eof; }
    bool refill();
    // Appends to `text` the characters from here up to the next quote or
    // line break, or comma outside quotes.
    void takePlain(std::string& text, bool inQuotes);
    // Consumes a line break that starts with `c` (CR, LF or CRLF).
    void finishLineBreak(int c);

    static constexpr int eof = std::char_traits<char>::eof();
    static constexpr std::size_t bufferSize = 64 * 1024;
    std::streambuf& in_;
    std::vector<char> buffer_;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    long line_ = 1;
    bool started_ = false;
};

} // namespace orvane::cli
