// The DOS and Windows code pages Btrieve text is written in, decoded to
// UTF-8. A byte the code page leaves undefined becomes the character of the
// same number, so nothing is lost.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace orvane::engine {
class Settings;
}

namespace orvane::engine::btrieve {

class CodePage {
public:
    // One of 437, 850, 866, 1251, 1252; NotSupported for any other number.
    static const CodePage& get(int number);
    int number() const { return number_; }
    // Appends the UTF-8 form of `bytes` to `out`.
    void decode(std::string_view bytes, std::string& out) const;

private:
    explicit CodePage(int number);
    int number_;
    std::array<std::string, 128> upper_;  // bytes 0x80 to 0xFF
};

// The code page named by korrib.ini's [Btrieve] CodePage, 437 when unset.
int codePageSetting(const Settings* settings);

} // namespace orvane::engine::btrieve
