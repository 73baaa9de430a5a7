// Unpacking of attached files: the wrapper, and zlib for deflated ones.
#include "engine/jet/reader/jet_attachment.h"

#include <zlib.h>

namespace orvane::engine::jet {
namespace {

std::uint32_t le32(const std::uint8_t* p)
{
    return p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Inflates exactly `length` bytes; anything short, long or malformed is
// refused, so a stored length bounds what is allocated.
std::optional<Bytes> inflated(const std::uint8_t* p, std::size_t size, std::size_t length)
{
    Bytes out(length);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(p);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(length);
    int rc = inflate(&z, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && z.total_out == length;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

} // namespace

std::optional<Bytes> attachedFile(const Bytes& stored)
{
    if (stored.size() < 8) return std::nullopt;
    const std::uint32_t flag = le32(stored.data());
    const std::size_t length = le32(stored.data() + 4);
    if (length > maxAttachmentSize || flag > 1) return std::nullopt;
    std::optional<Bytes> content;
    // Deflate packs at most 1032 bytes into one: a longer length is damage,
    // refused before it is allocated.
    constexpr std::size_t deflateRatio = 1032;
    if (flag == 1 && length > (stored.size() - 8) * deflateRatio + 64) return std::nullopt;
    if (flag == 1) {
        content = inflated(stored.data() + 8, stored.size() - 8, length);
    } else if (stored.size() - 8 >= length) {
        content.emplace(stored.begin() + 8, stored.begin() + 8 + static_cast<std::ptrdiff_t>(length));
    }
    if (!content || content->size() < 12) return std::nullopt;
    const std::size_t header = le32(content->data());
    if (header < 12 || header > content->size()) return std::nullopt;
    content->erase(content->begin(), content->begin() + static_cast<std::ptrdiff_t>(header));
    return content;
}

} // namespace orvane::engine::jet
