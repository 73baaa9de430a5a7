// Pictures found inside OLE values, for the record window.
#include <gtest/gtest.h>

#include <string>

#include "engine/ole_picture.h"

using namespace orvane::engine;

namespace {

// Builds byte strings in memory and checks which picture, if any, embeddedPicture cuts out of
// each. The expected picture is the exact byte run, so wrapper bytes left in front of it fail the
// comparison.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A minimal bitmap file: 14-byte file header, 12-byte core header, 4 bytes
// of pixels.
std::string bitmap()
{
    std::string b = "BM";
    // The size field is 0x1e = 30 (14 + 12 + 4) and the pixel offset 0x1a = 26 (14 + 12). Explicit
    // lengths keep the zero bytes, where a bare literal would end.
    b += std::string("\x1e\x00\x00\x00", 4) + std::string(4, '\0') + std::string("\x1a\x00\x00\x00", 4);
    b += std::string("\x0c\x00\x00\x00\x01\x00\x01\x00\x01\x00\x18\x00", 12);
    b += std::string("\xff\x00\x00\x00", 4);
    return b;
}

TEST(JetOlePicture, FindsThePictureInsideAccessOleWrappers)
{
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of the png";
    const std::string wrapper = std::string("\x15\x1c\x2f\x00\x02\x00", 6) + "Bitmap Image\0Paint.Picture\0" + std::string(20, '\x01');
    struct Case {
        const char* name;
        std::string value;
        std::optional<std::string> picture;
    };
    const Case cases[] = {
        {"bare png", png, png},
        {"bare jpeg", "\xff\xd8\xff\xe0jfif", std::string("\xff\xd8\xff\xe0jfif")},
        {"bitmap in an OLE wrapper", wrapper + bitmap(), bitmap()},
        {"png in an OLE wrapper", wrapper + png, png},
        {"'BM' text that is no bitmap", wrapper + "BM but nothing more", std::nullopt},
        {"a document, not a picture", wrapper + "Word.Document", std::nullopt},
        {"no wrapper", "plain bytes", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto found = embeddedPicture(bytes(c.value));
        // Stops the test on a mismatch, so the dereference of c.picture below is reached only when
        // both sides hold a picture.
        ASSERT_EQ(found.has_value(), c.picture.has_value()) << c.name;
        if (found) {
            EXPECT_EQ(*found, bytes(*c.picture)) << c.name;
        }
    }
}

} // namespace
