// Decoding of Jet text into UTF-8.
#include "engine/jet/reader/jet_text.h"
#include "engine/utf8.h"

#include <cerrno>
#include <iconv.h>
#include <string>
#include <vector>

namespace orvane::engine::jet {

std::string jet4TextToUtf8(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint16_t> units;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        // Compressed: one byte per character, a zero byte toggles between
        // one-byte and two-byte characters.
        bool compressed = true;
        units.reserve(size);
        std::size_t i = 2;
        while (i < size) {
            if (data[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                units.push_back(data[i]);
                ++i;
            } else if (i + 1 < size) {
                units.push_back(static_cast<std::uint16_t>(data[i] | data[i + 1] << 8));
                i += 2;
            } else {
                break;
            }
        }
    } else {
        units.reserve(size / 2);
        for (std::size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<std::uint16_t>(data[i] | data[i + 1] << 8));
    }
    std::string out;
    out.reserve(units.size());
    appendUtf16(out, units.size(), [&](std::size_t i) { return units[i]; });
    return out;
}

CodePageDecoder::CodePageDecoder(unsigned codePage) : codePage_(codePage == 0 ? 1252 : codePage), iconv_((void*)-1) {}

void* CodePageDecoder::converter()
{
    if (tried_) return iconv_;
    tried_ = true;
    std::string name = "CP" + std::to_string(codePage_);
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == (iconv_t)-1) cd = iconv_open("UTF-8", "CP1252");
    iconv_ = cd;
    return iconv_;
}

CodePageDecoder::~CodePageDecoder()
{
    if (iconv_ != (void*)-1) iconv_close(static_cast<iconv_t>(iconv_));
}

std::string CodePageDecoder::decode(const std::uint8_t* data, std::size_t size)
{
    std::string out;
    bool ascii = true;
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return std::string(reinterpret_cast<const char*>(data), size);
    if (converter() == (void*)-1) {
        for (std::size_t i = 0; i < size; ++i) engine::appendUtf8(out, data[i]);
        return out;
    }
    auto cd = static_cast<iconv_t>(iconv_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.reserve(size * 2);
    char buf[1024];
    char* in = const_cast<char*>(reinterpret_cast<const char*>(data));
    std::size_t inLeft = size;
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<std::size_t>(o - buf));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An undefined byte: keep it as the character of its number.
            engine::appendUtf8(out, static_cast<unsigned char>(*in));
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

} // namespace orvane::engine::jet
