// The CSV reader: a small state machine over the input's stream buffer, so
// that a file of any size is read without holding more than one record.
#include "cli/csv_reader.h"

#include "engine/error.h"

namespace orvane::cli {
namespace {

[[noreturn]] void malformed(long line, const std::string& what)
{
    engine::fail(engine::ErrorCode::InvalidArgument, "Line " + std::to_string(line) + " of the CSV file " + what);
}

} // namespace

bool CsvReader::refill()
{
    std::streamsize n = in_.sgetn(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    at_ = buffer_.data();
    end_ = at_ + (n > 0 ? n : 0);
    return at_ < end_;
}

void CsvReader::takePlain(std::string& text, bool inQuotes)
{
    while (at_ < end_ || refill()) {
        const char* from = at_;
        for (; at_ < end_; ++at_) {
            char ch = *at_;
            if (ch == '"' || ch == '\r' || ch == '\n' || (ch == ',' && !inQuotes)) break;
        }
        text.append(from, at_);
        if (at_ < end_) return;
    }
}

void CsvReader::finishLineBreak(int c)
{
    if (c == '\r' && peek() == '\n') take();
    ++line_;
}

bool CsvReader::next(CsvRecord& record)
{
    if (!started_) {
        started_ = true;
        if (peek() == 0xEF) {
            // A byte order mark is three bytes EF BB BF; anything else is data.
            take();
            if (take() != 0xBB || take() != 0xBF) malformed(1, "begins with bytes that are not UTF-8 text.");
        }
    }
    record.line = line_;
    if (peek() == eof) {
        record.fields.clear();
        return false;
    }

    // The record's fields are reused from the last record, so that their
    // texts keep their storage: a long import allocates next to nothing here.
    std::size_t count = 0;
    auto nextField = [&]() -> CsvField& {
        if (count == record.fields.size()) record.fields.emplace_back();
        CsvField& f = record.fields[count];
        f.text.clear();
        f.quoted = false;
        return f;
    };
    CsvField* field = &nextField();
    while (true) {
        int c = take();
        if (c == '"' && field->text.empty() && !field->quoted) {
            field->quoted = true;
            long opened = line_;
            while (true) {
                int q = take();
                if (q == eof) malformed(opened, "has a quoted field that is never closed.");
                if (q == '"') {
                    if (peek() == '"') {
                        take();
                        field->text += '"';
                        continue;
                    }
                    break;
                }
                if (q == '\n' || (q == '\r' && peek() != '\n')) ++line_;
                field->text += static_cast<char>(q);
                takePlain(field->text, true);
            }
            int after = peek();
            if (after != ',' && after != '\r' && after != '\n' && after != eof)
                malformed(line_, "has text after the closing quote of a field.");
            continue;
        }
        if (c == ',' || c == '\r' || c == '\n' || c == eof) {
            ++count;
            if (c == ',') {
                field = &nextField();
                continue;
            }
            record.fields.resize(count);
            if (c != eof) finishLineBreak(c);
            return true;
        }
        if (c == '"' || field->quoted)
            malformed(line_, "has a quote inside a field that does not begin with one; put the field in quotes "
                             "and double the quote.");
        field->text += static_cast<char>(c);
        takePlain(field->text, false);
    }
}

} // namespace orvane::cli
