// Decoding of Paradox field values.
#include "engine/paradox/px_field_codec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/datetime.h"
#include "engine/error.h"
#include "engine/paradox/px_bytes.h"

namespace orvane::engine::paradox {
namespace {

constexpr double msPerDay = 86400000.0;

// A BCD (#) field: byte 0 holds the sign (bit 7 set: positive) and the
// count of decimals; 32 digits follow in nibbles, inverted when negative.
double bcdValue(const std::uint8_t* p)
{
    const bool positive = (p[0] & 0x80) != 0;
    const int decimals = std::min(p[0] & 0x3F, 32);
    const std::uint8_t flip = positive ? 0 : 0x0F;
    char text[40];
    int n = 0;
    if (!positive) text[n++] = '-';
    for (int i = 2; i < 34; ++i) {
        if (i == 34 - decimals) text[n++] = '.';
        int nibble = ((i % 2) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) ^ flip;
        text[n++] = static_cast<char>('0' + std::min(nibble, 9));
    }
    // The nearest double to the stored decimal.
    double v = 0;
    std::from_chars(text, text + n, v);
    return v;
}

} // namespace

FieldDef engineField(const PxField& f, const PxCodePage& page)
{
    FieldDef d;
    d.name = page.decode(reinterpret_cast<const std::uint8_t*>(f.name.data()), f.name.size());
    switch (f.type) {
    case ftype::Alpha: d.type = type::Text; d.size = f.size; break;
    case ftype::Short: d.type = type::Integer; break;
    case ftype::Long: d.type = type::Long; break;
    case ftype::AutoInc: d.type = type::Long; d.attributes = attr::Counter; break;
    case ftype::Money: d.type = type::Currency; break;
    case ftype::Number:
    case ftype::Bcd: d.type = type::Double; break;
    case ftype::Logical: d.type = type::Boolean; break;
    case ftype::Date:
    case ftype::Time:
    case ftype::Timestamp: d.type = type::DateTime; break;
    case ftype::Memo: d.type = type::Memo; break;
    default: d.type = type::Binary; break;  // B, F, O, G, Y
    }
    if (d.size == 0) d.size = type::fixedSize(d.type);
    return d;
}

void decodeField(const PxField& f, const std::uint8_t* rec, const PxCodePage& page, BlobFile& blobs, Value& out)
{
    const std::uint8_t* p = rec + f.offset;
    if (f.type == ftype::Alpha) {
        if (p[0] == 0) {
            out = Value();
            return;
        }
        page.decodeTo(out.textBuffer(), p, static_cast<std::size_t>(f.size));
        return;
    }
    if (allZero(p, static_cast<std::size_t>(f.size))) {
        out = Value();
        return;
    }
    switch (f.type) {
    case ftype::Short: out = Value::integer(flippedInt(p, 2)); return;
    case ftype::Long:
    case ftype::AutoInc: out = Value::integer(flippedInt(p, 4)); return;
    case ftype::Number: out = Value::real(flippedDouble(p)); return;
    case ftype::Money: {
        double d = flippedDouble(p);
        // Stored as a double (7.489999999999999 occurs): the nearest ten-thousandth.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e14) {
            out = Value();
            return;
        }
        out = Value::currency(Currency{std::llround(d * Currency::scale)});
        return;
    }
    case ftype::Bcd: out = Value::real(bcdValue(p)); return;
    case ftype::Logical: out = Value::boolean((p[0] & 0x7F) != 0); return;
    case ftype::Date: out = Value::dateTime(DateTime{static_cast<double>(flippedInt(p, 4) - dayZero)}); return;
    case ftype::Time: out = Value::dateTime(DateTime{static_cast<double>(flippedInt(p, 4)) / msPerDay}); return;
    case ftype::Timestamp: {
        double ms = flippedDouble(p);
        out = Value::dateTime(DateTime{ms / msPerDay - static_cast<double>(dayZero)});
        return;
    }
    case ftype::Bytes: out = Value::bytes(Bytes(p, p + f.size)); return;
    case ftype::Memo: {
        auto b = blobs.read(p, f.size, false);
        if (!b || b->empty()) {
            out = Value();
            return;
        }
        page.decodeTo(out.textBuffer(), b->data(), b->size());
        return;
    }
    default: {  // B, F, O, G
        auto b = blobs.read(p, f.size, f.type == ftype::Graphic);
        if (!b) {
            out = Value();
            return;
        }
        out = Value::bytes(std::move(*b));
        return;
    }
    }
}

void encodeField(const PxField& f, const FieldDef& def, const Value& v, const PxCodePage& page, std::uint8_t* rec)
{
    std::uint8_t* p = rec + f.offset;
    std::memset(p, 0, static_cast<std::size_t>(f.size));
    if (v.isNull()) return;
    const std::string what = "the field " + quote(def.name);
    switch (f.type) {
    case ftype::Alpha: {
        std::string bytes = page.encode(v.asText(), what);
        if (bytes.size() > static_cast<std::size_t>(f.size))
            fail(ErrorCode::TextTooLong, "The text for " + what + " takes " + std::to_string(bytes.size()) +
                                             " bytes in code page " + std::to_string(page.number()) + "; the field holds " +
                                             std::to_string(f.size) + ".");
        std::memcpy(p, bytes.data(), bytes.size());
        return;
    }
    case ftype::Short:
    case ftype::Long: {
        const int n = f.type == ftype::Short ? 2 : 4;
        const std::int64_t i = v.asInteger();
        // The smallest value of the size is stored as the blank, so it is not a value.
        const std::int64_t most = (std::int64_t{1} << (8 * n - 1)) - 1;
        if (i < -most || i > most)
            fail(ErrorCode::NumericOverflow, "The number " + std::to_string(i) + " does not fit in " + what + " (" +
                                                 std::to_string(-most) + " to " + std::to_string(most) + ").");
        putFlippedInt(p, n, i);
        return;
    }
    case ftype::Number: {
        const double d = v.kind() == Value::Kind::Single ? v.asSingle() : v.asDouble();
        if (!std::isfinite(d)) fail(ErrorCode::NumericOverflow, "The number for " + what + " is not finite.");
        putFlippedDouble(p, d);
        return;
    }
    case ftype::Money:
        putFlippedDouble(p, static_cast<double>(v.asCurrency().scaled) / Currency::scale);
        return;
    case ftype::Date: {
        const double serial = v.asDateTime().serial;
        if (serial != std::floor(serial))
            fail(ErrorCode::ValueDoesNotFit, "The value for " + what + " has a time of day; a Paradox date field "
                                             "holds dates only.");
        const std::int64_t days = static_cast<std::int64_t>(serial) + dayZero;
        if (days < 1 || days > 0x7FFFFFFF) fail(ErrorCode::NumericOverflow, "The date for " + what + " is out of range.");
        putFlippedInt(p, 4, days);
        return;
    }
    default:
        fail(ErrorCode::NotSupported, "Orvane does not write " + typeName(f.type) + " fields such as " + what + ".");
    }
}

} // namespace orvane::engine::paradox
