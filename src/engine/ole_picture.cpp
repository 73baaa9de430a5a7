// Finding the picture file inside an Access OLE value.
#include "engine/ole_picture.h"

#include <algorithm>
#include <cstring>

namespace orvane::engine {
namespace {

// Whether a picture file of a known kind begins at `p` (with `n` bytes left).
bool pictureAt(const std::uint8_t* p, std::size_t n)
{
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return true;
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return true;
    if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0)) return true;
    if (n >= 14 && p[0] == 'B' && p[1] == 'M') {
        // A bitmap file header: its size fits what is left, and its pixel
        // offset lies inside it.
        std::uint32_t size = p[2] | p[3] << 8 | p[4] << 16 | std::uint32_t(p[5]) << 24;
        std::uint32_t offset = p[10] | p[11] << 8 | p[12] << 16 | std::uint32_t(p[13]) << 24;
        return size >= 26 && size <= n && offset >= 26 && offset < size;
    }
    return false;
}

} // namespace

std::optional<Bytes> embeddedPicture(const Bytes& ole)
{
    if (ole.empty()) return std::nullopt;
    if (pictureAt(ole.data(), ole.size())) return ole;
    // Access's OLE header begins 0x15 0x1C; the object's own stream, with
    // the picture file in it, follows within the first few hundred bytes.
    if (ole.size() < 2 || ole[0] != 0x15 || ole[1] != 0x1C) return std::nullopt;
    const std::size_t searchEnd = std::min<std::size_t>(ole.size(), 4096);
    for (std::size_t i = 2; i < searchEnd; ++i)
        if (pictureAt(ole.data() + i, ole.size() - i)) return Bytes(ole.begin() + static_cast<long>(i), ole.end());
    return std::nullopt;
}

} // namespace orvane::engine
