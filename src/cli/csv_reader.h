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
    explicit CsvReader(std::istream& in) : in_(*in.rdbuf()) {}

    // Reads the next record; false at the end of the input. Throws
    // Error(InvalidArgument) naming the line for a malformed record: a quote
    // inside an unquoted field, text after a closing quote, or a quoted field
    // that is never closed.
    bool next(CsvRecord& record);

private:
    int peek() { return in_.sgetc(); }
    int take() { return in_.sbumpc(); }
    // Consumes a line break that starts with `c` (CR, LF or CRLF).
    void finishLineBreak(int c);

    std::streambuf& in_;
    long line_ = 1;
    bool started_ = false;
};

} // namespace orvane::cli
