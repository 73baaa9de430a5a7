// Code page conversion for Paradox text: tables for single-byte pages, iconv
// calls for the multi-byte ones (932, 936, 949, 950).
#include "engine/paradox/px_code_page.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/error.h"
#include "engine/utf8.h"

namespace orvane::engine::paradox {
namespace {

std::string iconvName(int number)
{
    return "CP" + std::to_string(number);
}

bool multiByte(int number) { return number == 932 || number == 936 || number == 949 || number == 950; }

// One iconv conversion, whole or not at all.
bool convert(const char* to, const char* from, std::string_view in, std::string& out)
{
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = buf.data();
    std::size_t dstLeft = buf.size();
    std::size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    bool ok = r != static_cast<std::size_t>(-1) && ::iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    if (ok) out.assign(buf.data(), static_cast<std::size_t>(dst - buf.data()));
    return ok;
}

bool validUtf8(std::string_view s)
{
    std::string ignored;
    return convert("UTF-32LE", "UTF-8", s, ignored);
}

} // namespace

struct PxCodePage::Tables {
    std::array<std::string, 256> toUtf8;          // single-byte pages
    std::unordered_map<std::string, char> fromUtf8;  // one character's UTF-8 -> byte
};

PxCodePage::PxCodePage(int number) : number_(number), tables_(std::make_unique<Tables>())
{
    if (multiByte(number)) return;
    for (int b = 0; b < 256; ++b) {
        std::string u;
        char c = static_cast<char>(b);
        if (b == 0 || !convert("UTF-8", iconvName(number).c_str(), std::string_view(&c, 1), u) || u.empty()) {
            u.clear();
            appendUtf8(u, static_cast<char32_t>(b));
        }
        tables_->toUtf8[b] = u;
    }
    // Bytes below 0x80 stand for themselves in every page Orvane converts
    // with tables; the map holds the rest. A character two bytes share keeps
    // the lower byte.
    for (int b = 255; b >= 0x80; --b) tables_->fromUtf8[tables_->toUtf8[b]] = static_cast<char>(b);
}

PxCodePage::~PxCodePage() = default;

bool PxCodePage::supported(int number)
{
    if (number <= 0 || number > 65535) return false;
    iconv_t cd = ::iconv_open("UTF-8", iconvName(number).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    ::iconv_close(cd);
    return true;
}

const PxCodePage& PxCodePage::get(int number)
{
    static std::mutex m;
    static std::map<int, std::unique_ptr<PxCodePage>> pages;
    std::lock_guard lock(m);
    auto it = pages.find(number);
    if (it != pages.end()) return *it->second;
    if (!supported(number))
        fail(ErrorCode::InvalidLocale, "The code page " + std::to_string(number) + " is not one Orvane can convert.");
    auto page = std::unique_ptr<PxCodePage>(new PxCodePage(number));
    return *pages.emplace(number, std::move(page)).first->second;
}

void PxCodePage::decodeTo(std::string& out, const std::uint8_t* data, std::size_t size) const
{
    out.clear();
    std::size_t n = 0;
    while (n < size && data[n]) ++n;
    if (multiByte(number_)) {
        if (!convert("UTF-8", iconvName(number_).c_str(),
                     std::string_view(reinterpret_cast<const char*>(data), n), out)) {
            // Text the page cannot read whole: byte by byte as Latin-1, so nothing is lost from view.
            out.clear();
            for (std::size_t i = 0; i < n; ++i) appendUtf8(out, data[i]);
        }
        return;
    }
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = i;
        while (run < n && data[run] < 0x80) ++run;
        out.append(reinterpret_cast<const char*>(data + i), run - i);
        i = run;
        if (i < n) out += tables_->toUtf8[data[i++]];
    }
}

std::string PxCodePage::decode(const std::uint8_t* data, std::size_t size) const
{
    std::string out;
    decodeTo(out, data, size);
    return out;
}

std::string PxCodePage::encode(std::string_view utf8, std::string_view what) const
{
    if (!validUtf8(utf8)) fail(ErrorCode::TypeConversion, "The text for " + std::string(what) + " is not valid UTF-8.");
    auto refuse = [&](std::string_view ch) {
        fail(ErrorCode::CharacterNotInCodePage, "The character '" + std::string(ch) + "' in the text for " +
                                                    std::string(what) + " has no place in code page " +
                                                    std::to_string(number_) + ", the table's code page.");
    };
    std::string out;
    if (multiByte(number_)) {
        if (!convert(iconvName(number_).c_str(), "UTF-8", utf8, out)) refuse(utf8);
        return out;
    }
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            if (c == 0) refuse("\\0");
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        std::string ch(utf8.substr(i, len));
        auto it = tables_->fromUtf8.find(ch);
        if (it == tables_->fromUtf8.end()) refuse(ch);
        out += it->second;
        i += len;
    }
    return out;
}

} // namespace orvane::engine::paradox
