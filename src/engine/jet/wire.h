// The message format between the Jet driver and its reader process: framed
// messages of little-endian integers, strings, field definitions and values.
// Both sides treat what they receive as untrusted: every read is bounds
// checked and a malformed message becomes an Error, never undefined reading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/schema.h"
#include "engine/value.h"

namespace orvane::engine::jet::wire {

// Requests the reader understands.
enum class Op : std::uint8_t {
    Open = 1,         // path -> jet version, code page
    Tables = 2,       // -> tables
    Fields = 3,       // table -> fields
    Indexes = 4,      // table -> indexes
    OpenCursor = 5,   // table -> cursor id, fields
    Read = 6,         // cursor, mode, key, limit -> records, at-end flag
    CloseCursor = 7,  // cursor
    ValueFields = 8,  // table, complex field -> fields of its values
    OpenValues = 9,   // table, complex field -> cursor id, fields (a cursor over its values)
};

// How a Read request positions itself.
enum class ReadMode : std::uint8_t {
    First = 0,   // forward from the start
    Last = 1,    // backward from the end
    After = 2,   // forward, after the record with this key
    Before = 3,  // backward, before the record with this key
    Key = 4,     // the record with this key alone
};

enum class Status : std::uint8_t { Ok = 0, Failed = 1 };

// The largest message either side accepts; long memos and OLE values up to
// this size travel whole.
constexpr std::uint32_t maxMessage = 512u * 1024u * 1024u;

class Writer {
public:
    void u8(std::uint8_t v) { buf_.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u64(std::uint64_t v);
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void f64(double v);
    void str(std::string_view s);
    void bytes(const Bytes& b);
    void value(const Value& v);
    void field(const FieldDef& f);
    void index(const IndexDef& i);

    const std::string& data() const { return buf_; }
    std::string take() { return std::move(buf_); }
    std::size_t size() const { return buf_.size(); }

private:
    std::string buf_;
};

// Reads a received message; throws Error(DatabaseDamaged) on anything
// malformed, naming `what` (the conversation) in the text.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}
    std::uint8_t u8();
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64();
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    double f64();
    std::string str();
    Bytes bytes();
    Value value();
    FieldDef field();
    IndexDef index();
    // A count of items that each take at least `minItemSize` bytes: a count
    // the rest of the message cannot hold is refused before any allocation.
    std::uint32_t count(std::size_t minItemSize = 1);
    bool atEnd() const { return pos_ == data_.size(); }

private:
    const char* take(std::size_t n);
    std::string_view data_;
    std::size_t pos_ = 0;
};

// Whole messages on a stream socket: a 4-byte length, then the body.
// Writing never raises SIGPIPE; it returns false when the peer is gone.
bool writeMessage(int fd, std::string_view body);

enum class Received { Message, Closed, TimedOut, TooLarge };
// Waits at most `timeoutMs` for the whole message (-1: no limit).
Received readMessage(int fd, std::string& body, int timeoutMs = -1);

} // namespace orvane::engine::jet::wire
