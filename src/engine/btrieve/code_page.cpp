// Code page tables, built once from the C library's iconv.
#include "engine/btrieve/code_page.h"

#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>

#include "engine/error.h"
#include "engine/settings.h"
#include "engine/utf8.h"

namespace orvane::engine::btrieve {
namespace {

const char* iconvName(int number)
{
    switch (number) {
    case 437: return "CP437";
    case 850: return "CP850";
    case 866: return "CP866";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    default: return nullptr;
    }
}

} // namespace

CodePage::CodePage(int number) : number_(number)
{
    iconv_t cd = iconv_open("UTF-8", iconvName(number));
    for (int b = 0x80; b < 0x100; ++b) {
        std::string& out = upper_[b - 0x80];
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            char in = static_cast<char>(b);
            char buf[8];
            char* ip = &in;
            char* op = buf;
            std::size_t il = 1, ol = sizeof buf;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0)
                out.assign(buf, static_cast<std::size_t>(op - buf));
        }
        if (out.empty()) appendUtf8(out, static_cast<char32_t>(b));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
}

const CodePage& CodePage::get(int number)
{
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<CodePage>> pages;
    if (!iconvName(number))
        fail(ErrorCode::NotSupported, "The code page " + std::to_string(number) +
                                          " is not one Orvane reads Btrieve text in (437, 850, 866, 1251 or 1252).");
    std::lock_guard lock(mutex);
    auto& page = pages[number];
    if (!page) page.reset(new CodePage(number));
    return *page;
}

void CodePage::decode(std::string_view bytes, std::string& out) const
{
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            out += upper_[b - 0x80];
    }
}

int codePageSetting(const Settings* settings)
{
    if (!settings) return 437;
    return static_cast<int>(settings->getInt("Btrieve", "CodePage", 437));
}

} // namespace orvane::engine::btrieve
