// Encoding and decoding of the messages between the Jet driver and its
// reader process, and their transfer over a stream socket.
#include "engine/jet/wire.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "engine/error.h"

namespace orvane::engine::jet::wire {
namespace {

[[noreturn]] void malformed()
{
    fail(ErrorCode::DatabaseDamaged, "The reader of the Access file sent a malformed answer; the file may be damaged.");
}

} // namespace

void Writer::u32(std::uint32_t v)
{
    char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    buf_.append(b, 4);
}

void Writer::u64(std::uint64_t v)
{
    char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    buf_.append(b, 8);
}

void Writer::f64(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u64(bits);
}

void Writer::str(std::string_view s)
{
    u32(static_cast<std::uint32_t>(s.size()));
    buf_.append(s.data(), s.size());
}

void Writer::bytes(const Bytes& b)
{
    u32(static_cast<std::uint32_t>(b.size()));
    buf_.append(reinterpret_cast<const char*>(b.data()), b.size());
}

void Writer::value(const Value& v)
{
    u8(static_cast<std::uint8_t>(v.kind()));
    switch (v.kind()) {
    case Value::Kind::Null: break;
    case Value::Kind::Boolean: u8(v.asBoolean() ? 1 : 0); break;
    case Value::Kind::Integer: i64(v.asInteger()); break;
    case Value::Kind::Currency: i64(v.asCurrency().scaled); break;
    case Value::Kind::Single: {
        float f = v.asSingle();
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        u32(bits);
        break;
    }
    case Value::Kind::Double: f64(v.asDouble()); break;
    case Value::Kind::DateTime: f64(v.asDateTime().serial); break;
    case Value::Kind::Text: str(v.asText()); break;
    case Value::Kind::Bytes: bytes(v.asBytes()); break;
    }
}

void Writer::field(const FieldDef& f)
{
    str(f.name);
    i32(f.type);
    i32(f.size);
    i32(f.attributes);
    i32(f.scale);
}

void Writer::index(const IndexDef& ix)
{
    str(ix.name);
    u8(ix.unique ? 1 : 0);
    u8(ix.primary ? 1 : 0);
    u8(ix.unreadable ? 1 : 0);
    u32(static_cast<std::uint32_t>(ix.fields.size()));
    for (const auto& f : ix.fields) {
        str(f.name);
        u8(f.descending ? 1 : 0);
    }
}

const char* Reader::take(std::size_t n)
{
    if (n > data_.size() - pos_) malformed();
    const char* p = data_.data() + pos_;
    pos_ += n;
    return p;
}

std::uint8_t Reader::u8() { return static_cast<std::uint8_t>(*take(1)); }

std::uint32_t Reader::u32()
{
    const auto* p = reinterpret_cast<const unsigned char*>(take(4));
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint64_t Reader::u64()
{
    std::uint64_t lo = u32();
    std::uint64_t hi = u32();
    return lo | hi << 32;
}

double Reader::f64()
{
    std::uint64_t bits = u64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string Reader::str()
{
    std::uint32_t n = u32();
    const char* p = take(n);
    return std::string(p, n);
}

Bytes Reader::bytes()
{
    std::uint32_t n = u32();
    const auto* p = reinterpret_cast<const std::uint8_t*>(take(n));
    return Bytes(p, p + n);
}

std::uint32_t Reader::count(std::size_t minItemSize)
{
    std::uint32_t n = u32();
    if (minItemSize == 0) minItemSize = 1;
    if (n > (data_.size() - pos_) / minItemSize) malformed();
    return n;
}

Value Reader::value()
{
    switch (static_cast<Value::Kind>(u8())) {
    case Value::Kind::Null: return Value();
    case Value::Kind::Boolean: return Value::boolean(u8() != 0);
    case Value::Kind::Integer: return Value::integer(i64());
    case Value::Kind::Currency: return Value::currency(Currency{i64()});
    case Value::Kind::Single: {
        std::uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return Value::single(f);
    }
    case Value::Kind::Double: return Value::real(f64());
    case Value::Kind::DateTime: return Value::dateTime(DateTime{f64()});
    case Value::Kind::Text: return Value::text(str());
    case Value::Kind::Bytes: return Value::bytes(bytes());
    }
    malformed();
}

FieldDef Reader::field()
{
    FieldDef f;
    f.name = str();
    f.type = i32();
    f.size = i32();
    f.attributes = i32();
    f.scale = i32();
    return f;
}

IndexDef Reader::index()
{
    IndexDef ix;
    ix.name = str();
    ix.unique = u8() != 0;
    ix.primary = u8() != 0;
    ix.unreadable = u8() != 0;
    std::uint32_t n = count(5);
    for (std::uint32_t i = 0; i < n; ++i) {
        IndexField f;
        f.name = str();
        f.descending = u8() != 0;
        ix.fields.push_back(std::move(f));
    }
    return ix;
}

bool writeMessage(int fd, std::string_view body)
{
    if (body.size() > maxMessage) return false;
    char head[4];
    auto n = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) head[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    // Length and body leave in one call, so the peer wakes once a message.
    iovec parts[2] = {{head, 4}, {const_cast<char*>(body.data()), body.size()}};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = 2;
    while (msg.msg_iovlen > 0) {
        ssize_t w = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        auto done = static_cast<std::size_t>(w);
        while (msg.msg_iovlen > 0 && done >= msg.msg_iov->iov_len) {
            done -= msg.msg_iov->iov_len;
            ++msg.msg_iov;
            --msg.msg_iovlen;
        }
        if (msg.msg_iovlen > 0) {
            msg.msg_iov->iov_base = static_cast<char*>(msg.msg_iov->iov_base) + done;
            msg.msg_iov->iov_len -= done;
        }
    }
    return true;
}

Received readMessage(int fd, std::string& body, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    // Reads exactly `len` bytes; nullopt-like results through the enum.
    auto readAll = [&](char* p, std::size_t len) -> Received {
        while (len > 0) {
            if (timeoutMs >= 0) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) return Received::TimedOut;
                pollfd pfd{fd, POLLIN, 0};
                int pr = ::poll(&pfd, 1, static_cast<int>(left));
                if (pr < 0 && errno == EINTR) continue;
                if (pr == 0) return Received::TimedOut;
                if (pr < 0) return Received::Closed;
            }
            ssize_t r = ::recv(fd, p, len, 0);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return Received::Closed;
            p += r;
            len -= static_cast<std::size_t>(r);
        }
        return Received::Message;
    };
    char head[4];
    if (auto got = readAll(head, 4); got != Received::Message) return got;
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= std::uint32_t(static_cast<unsigned char>(head[i])) << (8 * i);
    if (n > maxMessage) return Received::TooLarge;
    body.resize(n);
    return readAll(body.data(), n);
}

} // namespace orvane::engine::jet::wire
