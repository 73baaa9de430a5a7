// Text of Jet files as UTF-8: Jet4 and ACE store UTF-16 (optionally in the
// "compressed" one-byte form), Jet3 stores bytes of the file's code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::engine::jet {

// UTF-16LE text of Jet4 and later, with or without the FF FE compression
// marker. Unpaired surrogates become U+FFFD.
std::string jet4TextToUtf8(const std::uint8_t* data, std::size_t size);

// Converts bytes of one Windows code page to UTF-8. Code page 0 or one the
// system does not know means 1252. A byte the code page leaves undefined is
// kept as the character of the same number, as Windows does, so no text is
// lost. The conversion is set up at the first text that is not ASCII, as
// most files never need it.
class CodePageDecoder {
public:
    explicit CodePageDecoder(unsigned codePage);
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;
    std::string decode(const std::uint8_t* data, std::size_t size);
    unsigned codePage() const { return codePage_; }  // as the file gives it; 1252 for 0

private:
    void* converter();  // iconv_t, or (void*)-1 when none can be had

    unsigned codePage_;
    bool tried_ = false;
    void* iconv_;  // iconv_t, or (void*)-1
};

} // namespace orvane::engine::jet
