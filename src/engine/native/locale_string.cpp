// Parsing the locale string of a new database.
#include "engine/native/locale_string.h"

#include <cstdio>

#include "engine/error.h"
#include "engine/names.h"

namespace orvane::engine::native {
namespace {

// Reads a locale string into numbers and writes it back in one canonical form. parseLocale cuts
// the text at each ';', matches the key in upper case and has number check the value's digits and
// range. Every refusal ends in bad, which throws with the whole text quoted, so the loop goes on
// only with accepted parts. The canonical text is built from the numbers, so "cp=1252;langid=2057"
// becomes ";LANGID=0x0809;CP=1252;COUNTRY=0".
[[noreturn]] void bad(std::string_view text, const std::string& why)
{
    fail(ErrorCode::InvalidLocale, "The locale string " + quote(text) + " is not valid: " + why + ".");
}

// Returns false without touching out when the value is empty, too long, above max or holds any
// other character, a sign or a space included.
bool number(std::string_view v, bool allowHex, long max, long& out)
{
    int base = 10;
    if (allowHex && v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        base = 16;
        v.remove_prefix(2);
    }
    // The limit of 10 counts leading zeros but not the 0x prefix. A bare "0x" is too short to
    // count as hexadecimal and fails later at the 'x'.
    if (v.empty() || v.size() > 10) return false;
    long n = 0;
    for (char ch : v) {
        int d = (ch >= '0' && ch <= '9') ? ch - '0'
                : (base == 16 && ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                : (base == 16 && ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                                         : -1;
        if (d < 0) return false;
        n = n * base + d;
        // Testing after each digit keeps n at or below max before the next multiplication, so it
        // cannot overflow for the limits used here.
        if (n > max) return false;
    }
    out = n;
    return true;
}

} // namespace

LocaleString parseLocale(std::string_view text)
{
    LocaleString l;
    bool haveLang = false, haveCp = false, haveCountry = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto semi = rest.find(';');
        std::string_view part = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        // A leading ';' or a doubled one gives an empty part, which is skipped.
        if (part.empty()) continue;
        auto eq = part.find('=');
        if (eq == std::string_view::npos) bad(text, "the part " + quote(part) + " has no '='");
        std::string key = upperAscii(part.substr(0, eq));
        std::string_view value = part.substr(eq + 1);
        long n = 0;
        if (key == "LANGID") {
            // A flag is needed because 0 is a valid value: "CP=0;CP=1252" must still count as
            // given twice.
            if (haveLang) bad(text, "LANGID is given twice");
            if (!number(value, true, 0xFFFF, n)) bad(text, "LANGID must be a language identifier such as 0x0809");
            l.langId = static_cast<int>(n);
            haveLang = true;
        } else if (key == "CP") {
            if (haveCp) bad(text, "CP is given twice");
            if (!number(value, false, 65535, n)) bad(text, "CP must be a code page number such as 1252");
            l.codePage = static_cast<int>(n);
            haveCp = true;
        } else if (key == "COUNTRY") {
            if (haveCountry) bad(text, "COUNTRY is given twice");
            if (!number(value, false, 65535, n)) bad(text, "COUNTRY must be a number");
            l.country = static_cast<int>(n);
            haveCountry = true;
        } else {
            bad(text, "the key " + quote(part.substr(0, eq)) + " is unknown (use LANGID, CP and COUNTRY)");
        }
    }
    if (!haveLang) bad(text, "it names no language (LANGID)");
    char buf[64];
    // The longest result, with 0xFFFF and two five-digit numbers, has 37 characters, so the buffer
    // cannot cut it short.
    std::snprintf(buf, sizeof buf, ";LANGID=0x%04X;CP=%d;COUNTRY=%d", l.langId, l.codePage, l.country);
    l.text = buf;
    return l;
}

} // namespace orvane::engine::native
