// FoxPro's stored key bytes: see compact_key.h.
#include "engine/xbase/index/compact_key.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/datetime.h"
#include "engine/error.h"
#include "engine/xbase/index/julian_day.h"

namespace orvane::engine::xbase::index {
namespace {


// Big-endian bytes of the value with the sign flipped, so that they sort as
// the values do: positive values get the top bit set, negative ones are
// inverted whole.
std::string sortableBits(std::uint64_t bits, int bytes)
{
    const std::uint64_t top = std::uint64_t(1) << (bytes * 8 - 1);
    bits = (bits & top) ? ~bits : (bits | top);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return out;
}

std::uint64_t unsortableBits(const std::string& bytes)
{
    std::uint64_t bits = 0;
    for (unsigned char c : bytes) bits = (bits << 8) | c;
    const int width = static_cast<int>(bytes.size());
    const std::uint64_t top = std::uint64_t(1) << (width * 8 - 1);
    const std::uint64_t all = width == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (width * 8)) - 1;
    return (bits & top) ? (bits & ~top) : (~bits & all);
}

std::string encodeNumber(double value, int keyLength)
{
    if (keyLength == 4) {
        // Integer fields: a 4-byte two's-complement value.
        if (!(value >= -2147483648.0 && value <= 2147483647.0) || value != std::floor(value))
            throw Error(ErrorCode::InvalidArgument, "The value does not fit the index's 4-byte integer key");
        auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
        return std::string(1, static_cast<char>((v >> 24) ^ 0x80)) + static_cast<char>((v >> 16) & 0xFF) +
               static_cast<char>((v >> 8) & 0xFF) + static_cast<char>(v & 0xFF);
    }
    if (keyLength != 8) throw Error(ErrorCode::InvalidArgument, "A numeric key of the index must be 8 bytes long");
    if (value == 0) value = 0;  // -0 sorts as 0
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return sortableBits(bits, 8);
}

std::string numberText(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

} // namespace

char foxPadByte(KeyType type)
{
    return type == KeyType::Numeric || type == KeyType::Date ? '\0' : ' ';
}

std::string encodeFoxKey(const Key& key, KeyType type, int keyLength)
{
    switch (type) {
    case KeyType::Numeric:
        return encodeNumber(key.blank ? 0 : key.number, keyLength);
    case KeyType::Date: {
        double day = key.blank ? 0 : key.number != 0 ? key.number : julianDayOfDtos(key.text);
        return encodeNumber(day, keyLength == 4 ? 8 : keyLength);
    }
    case KeyType::Character:
    case KeyType::Logical:
        break;
    }
    std::string out = key.text.substr(0, static_cast<std::size_t>(keyLength));
    out.resize(static_cast<std::size_t>(keyLength), ' ');
    return out;
}

Key decodeFoxKey(const std::string& bytes, KeyType type)
{
    Key k;
    k.type = type;
    if ((type == KeyType::Numeric || type == KeyType::Date) && (bytes.size() == 8 || bytes.size() == 4)) {
        std::uint64_t bits = unsortableBits(bytes);
        double v = 0;
        if (bytes.size() == 8) {
            std::memcpy(&v, &bits, sizeof v);
        } else {
            v = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
        }
        if (type == KeyType::Date) {
            k.number = v;
            k.text = dtosOfJulianDay(v);
            k.blank = k.text.front() == ' ';
            if (k.blank) k.number = 0;
        } else {
            k.number = v;
            k.text = numberText(v);
        }
        return k;
    }
    k.text = bytes;
    return k;
}

} // namespace orvane::engine::xbase::index
