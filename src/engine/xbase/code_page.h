// Code pages of xBase files: the language driver byte, and conversion of
// stored text to and from UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::engine::xbase {

class CodePage {
public:
    // The conversion for a Windows or DOS code page number. Throws
    // Error(InvalidLocale) for a page Orvane cannot convert.
    static const CodePage& get(int number);
    static bool supported(int number);

    int number() const { return number_; }

    // Stored bytes to UTF-8. Every byte of a single-byte page converts, so a
    // value read and written back unchanged keeps its bytes.
    std::string decode(const std::uint8_t* data, std::size_t size) const;
    // decode() into `out`, replacing what it held but keeping its storage.
    void decodeTo(std::string& out, const std::uint8_t* data, std::size_t size) const;
    // UTF-8 to stored bytes. Throws Error(CharacterNotInCodePage) naming
    // `what` (for example "the field 'NAME'") for a character the page cannot
    // hold, and Error(TypeConversion) for text that is not UTF-8.
    std::string encode(std::string_view utf8, std::string_view what) const;

    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

private:
    struct Tables;
    explicit CodePage(int number);
    int number_;
    std::unique_ptr<Tables> tables_;
};

// The code page a language driver byte names; 0 when the byte names none.
int codePageOfLanguageDriver(std::uint8_t driver);
// The language driver byte that new tables of this code page record; 0 when
// the format has none for it.
std::uint8_t languageDriverOfCodePage(int codePage);

} // namespace orvane::engine::xbase
