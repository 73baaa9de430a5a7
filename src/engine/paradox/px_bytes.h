// Little-endian header numbers and the big-endian, sign-flipped field values
// of Paradox files.
#pragma once

#include <cstdint>
#include <cstring>

namespace orvane::engine::paradox {

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void putLe16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline bool allZero(const std::uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// A stored integer of n bytes (2 or 4): big-endian with the top bit flipped,
// so that byte order sorts as the numbers do.
inline std::int64_t flippedInt(const std::uint8_t* p, int n)
{
    std::uint64_t u = 0;
    for (int i = 0; i < n; ++i) u = (u << 8) | p[i];
    // Flipping the top bit and sign-extending is subtracting it.
    return static_cast<std::int64_t>(u) - (std::int64_t{1} << (8 * n - 1));
}
inline void putFlippedInt(std::uint8_t* p, int n, std::int64_t v)
{
    std::uint64_t u = static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << (8 * n - 1));
    for (int i = n - 1; i >= 0; --i, u >>= 8) p[i] = static_cast<std::uint8_t>(u);
}

// A stored double: big-endian; positive values have the top bit set,
// negative ones every bit inverted.
inline double flippedDouble(const std::uint8_t* p)
{
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u = (u << 8) | p[i];
    if (u & (std::uint64_t{1} << 63))
        u &= ~(std::uint64_t{1} << 63);
    else
        u = ~u;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
inline void putFlippedDouble(std::uint8_t* p, double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    if (u & (std::uint64_t{1} << 63))
        u = ~u;
    else
        u |= std::uint64_t{1} << 63;
    for (int i = 7; i >= 0; --i, u >>= 8) p[i] = static_cast<std::uint8_t>(u);
}

} // namespace orvane::engine::paradox
