// Code pages of Paradox tables: stored text to and from UTF-8 (through the
// C library's iconv; single-byte pages through tables built once).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::engine::paradox {

class PxCodePage {
public:
    // The conversion for a DOS or Windows code page number; Error(InvalidLocale)
    // for one Orvane cannot convert.
    static const PxCodePage& get(int number);
    static bool supported(int number);

    int number() const { return number_; }
    // Stored bytes (up to the first zero byte) to UTF-8, into `out`. In a
    // single-byte page a byte the page leaves undefined reads as the
    // character of the same number, so it is written back unchanged.
    void decodeTo(std::string& out, const std::uint8_t* data, std::size_t size) const;
    std::string decode(const std::uint8_t* data, std::size_t size) const;
    // UTF-8 to stored bytes. Error(CharacterNotInCodePage) naming `what` for
    // a character the page cannot hold; Error(TypeConversion) for text that
    // is not UTF-8.
    std::string encode(std::string_view utf8, std::string_view what) const;

    ~PxCodePage();
    PxCodePage(const PxCodePage&) = delete;
    PxCodePage& operator=(const PxCodePage&) = delete;

private:
    struct Tables;
    explicit PxCodePage(int number);
    int number_;
    std::unique_ptr<Tables> tables_;
};

} // namespace orvane::engine::paradox
