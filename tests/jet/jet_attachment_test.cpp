// The stored form of attached files, unpacked: as is and deflated, and the
// damaged forms, which give nothing rather than bytes that are not the file.
#include <gtest/gtest.h>

#include <zlib.h>

#include "engine/jet/reader/jet_attachment.h"

using orvane::engine::Bytes;
using orvane::engine::jet::attachedFile;

namespace {

void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The content: a header with the extension "txt", then the file.
Bytes content(const std::string& file)
{
    Bytes c;
    put32(c, 20);  // 4 + 4 + 4 + "txt\0" in UTF-16
    put32(c, 1);
    put32(c, 4);
    for (char ch : std::string("txt")) c.insert(c.end(), {static_cast<std::uint8_t>(ch), 0});
    c.insert(c.end(), {0, 0});
    c.insert(c.end(), file.begin(), file.end());
    return c;
}

Bytes stored(std::uint32_t flag, std::uint32_t length, const Bytes& body)
{
    Bytes s;
    put32(s, flag);
    put32(s, length);
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

Bytes deflated(const Bytes& b)
{
    uLongf size = compressBound(static_cast<uLong>(b.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, b.data(), static_cast<uLong>(b.size())), Z_OK);
    out.resize(size);
    return out;
}

} // namespace

TEST(JetAttachment, StoredFormsUnpackToTheFile)
{
    const std::string file = "hello, attached world";
    const Bytes plain = content(file), packed = deflated(plain);
    const auto n = static_cast<std::uint32_t>(plain.size());
    Bytes cut = packed;
    cut.resize(cut.size() / 2);
    Bytes badHeader = plain;
    badHeader[0] = 200;  // a header longer than the content
    struct Case {
        const char* what;
        Bytes stored;
        bool unpacks;
    };
    const Case cases[] = {
        {"as is", stored(0, n, plain), true},
        {"deflated", stored(1, n, packed), true},
        {"deflated, its length wrong", stored(1, n + 1, packed), false},
        {"deflated, cut short", stored(1, n, cut), false},
        {"an unknown flag", stored(2, n, plain), false},
        {"as is, shorter than its length", stored(0, n + 1, plain), false},
        {"a header past the content", stored(0, n, badHeader), false},
        {"a length past what is unpacked", stored(1, 0x7fffffff, packed), false},
        {"no room for the wrapper", Bytes{1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = attachedFile(c.stored);
        ASSERT_EQ(got.has_value(), c.unpacks);
        if (got) EXPECT_EQ(std::string(got->begin(), got->end()), file);
    }
}
