// The Format function. Numbers are formatted from their decimal digits
// (decimal.h) with ties rounded away from zero; dates from their calendar
// parts (datetime.h).
#include "engine/expr/format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/datetime.h"
#include "engine/expr/date_text.h"
#include "engine/expr/decimal.h"
#include "engine/expr/text_fold.h"
#include "engine/expr/value_ops.h"

namespace orvane::engine::expr {
namespace {

// Turns a value and a format string into text. formatValue is the entry: it deals with Null, then
// chooses by the value's kind and by what the format's characters ask for, trying named formats
// before custom ones. Numbers go through Decimal and formatNumberSection, dates through
// formatDateCustom, and text with placeholders through formatText. Named formats are mostly
// shorthand for custom strings handed to the same functions. Nothing is kept between calls.
constexpr std::array<const char*, 12> monthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> dayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Changes only A to Z and leaves other bytes alone, so UTF-8 sequences in a format survive and the
// length stays the same.
std::string lowerAscii(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

std::string twoDigits(int v)
{
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// Splits at ; outside quotes and escapes.
std::vector<std::string> sections(std::string_view f)
{
    // Starts with one empty section, so the result is never empty and callers may read the first
    // section without a check.
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c == '\\' && i + 1 < f.size()) {
            // Backslashes and quotes are kept in the section text, because the section is scanned
            // again later and must still tell literals from placeholders.
            out.back() += c;
            out.back() += f[++i];
        } else if (c == '"') {
            std::size_t end = f.find('"', i + 1);
            if (end == std::string_view::npos) end = f.size();
            out.back() += f.substr(i, end - i + 1);  // substr stops at the end
            i = end;
        } else if (c == ';') {
            // A semicolon opens a new section even at the end, so "0;" gives two sections, the
            // second empty.
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// What a format's unquoted characters ask for.
struct Traits {
    bool digitPlaceholders = false;
    bool dateTokens = false;
    bool textPlaceholders = false;
};

Traits traitsOf(std::string_view f)
{
    Traits t;
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c == '\\') {
            // Skips the escaped character, so \d does not make a format look like a date format.
            ++i;
        } else if (c == '"') {
            std::size_t end = f.find('"', i + 1);
            i = end == std::string_view::npos ? f.size() : end;
        } else if (c == '0' || c == '#') {
            t.digitPlaceholders = true;
        } else if (c == '@' || c == '&' || c == '<' || c == '>' || c == '!') {
            t.textPlaceholders = true;
        } else {
            // Setting this bit lowers an ASCII letter, so one comparison covers both cases.
            char l = static_cast<char>(c | 0x20);
            // An a counts only when / or m follows, as in a/p or AM/PM; a lone a is ordinary text.
            if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 'n' || l == 's' || l == 'w' || l == 'q' ||
                l == 't' || l == 'c' || (l == 'a' && (i + 1 < f.size() && (f[i + 1] == '/' || (f[i + 1] | 0x20) == 'm'))))
                t.dateTokens = true;
        }
    }
    return t;
}

// ---- dates ----

int weekdayOf(std::int64_t days) { return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1; }  // 1 = Sunday

std::string formatDateCustom(DateTime d, std::string_view f);

std::string dateText(CivilDateTime c) { return std::to_string(c.month) + "/" + std::to_string(c.day) + "/" + std::to_string(c.year); }

std::string timeText(CivilDateTime c)
{
    // Hours 0 and 12 both show as 12, and 13 shows as 1; the AM or PM is taken from the unreduced
    // hour.
    int h = c.hour % 12 == 0 ? 12 : c.hour % 12;
    return std::to_string(h) + ":" + twoDigits(c.minute) + ":" + twoDigits(c.second) + (c.hour < 12 ? " AM" : " PM");
}

// Scans the format once, taking a run of equal letters as one token whose length picks the form.
// The variable last remembers whether the latest date token was an hour, which settles whether m
// means month or minute.
std::string formatDateCustom(DateTime d, std::string_view f)
{
    CivilDateTime c = splitDateTime(d);
    std::int64_t days = daysFromCivil(c.year, c.month, c.day);
    std::string out;
    // A clock of 12 hours when the format has an AM/PM marker anywhere.
    std::string lf = lowerAscii(f);
    bool twelve = lf.find("am/pm") != std::string::npos || lf.find("a/p") != std::string::npos ||
                  lf.find("ampm") != std::string::npos;
    int hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
    enum class Last { None, Hour, Other } last = Last::None;

    auto run = [&](std::size_t i, char l) {
        std::size_t n = 0;
        while (i + n < f.size() && (f[i + n] | 0x20) == l) ++n;
        return n;
    };
    // Whether the next date token after position i is seconds: "mm:ss" shows minutes.
    auto secondsFollow = [&](std::size_t i) {
        for (; i < f.size(); ++i) {
            char l = static_cast<char>(f[i] | 0x20);
            if (l == 's') return true;
            // Another letter, a quote or a backslash ends the search, while separators such as :
            // or a space are passed over.
            if ((l >= 'a' && l <= 'z') || f[i] == '"' || f[i] == '\\') return false;
        }
        return false;
    };

    for (std::size_t i = 0; i < f.size();) {
        char ch = f[i];
        char l = static_cast<char>(ch | 0x20);
        if (ch == '\\') {
            // A backslash at the very end has nothing to escape and adds nothing.
            if (i + 1 < f.size()) out += f[i + 1];
            i += 2;
            continue;
        }
        if (ch == '"') {
            std::size_t end = f.find('"', i + 1);
            if (end == std::string_view::npos) end = f.size();
            out += f.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (ch >= 'A' && ch <= 'z' && (l == 'a')) {
            std::string_view rest = f.substr(i);
            std::string lr = lowerAscii(rest.substr(0, 5));
            if (lr == "am/pm") {
                // The case of the marker's first letter decides the case of the output: AM/PM
                // gives PM where am/pm gives pm.
                bool upper = rest[0] == 'A';
                out += c.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
                i += 5;
                last = Last::Other;
                continue;
            }
            if (lr.substr(0, 3) == "a/p") {
                bool upper = rest[0] == 'A';
                out += c.hour < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
                i += 3;
                last = Last::Other;
                continue;
            }
            if (lr.substr(0, 4) == "ampm") {
                out += c.hour < 12 ? "AM" : "PM";
                i += 4;
                last = Last::Other;
                continue;
            }
        }
        // The run is zero for a character that is not a letter; the default branch then steps by
        // one, so the loop always advances.
        std::size_t n = (l >= 'a' && l <= 'z') ? run(i, l) : 0;
        switch (l) {
        case 'd':
            // A longer run is cut at the longest known form and the rest is read as a new token:
            // seven d's give the long date followed by the day number.
            n = std::min<std::size_t>(n, 6);
            if (n == 1) out += std::to_string(c.day);
            else if (n == 2) out += twoDigits(c.day);
            else if (n == 3) out += std::string(dayNames[static_cast<std::size_t>(weekdayOf(days) - 1)]).substr(0, 3);
            else if (n == 4) out += dayNames[static_cast<std::size_t>(weekdayOf(days) - 1)];
            else if (n == 5) out += dateText(c);
            else out += formatDateCustom(d, "dddd, mmmm d, yyyy");
            break;
        case 'm':
            n = std::min<std::size_t>(n, 4);
            // One or two m's are minutes directly after an hour or before seconds: in h:mm and
            // mm:ss they are minutes, in m/d/yyyy the month. Three or more always name the month.
            if (n <= 2 && (last == Last::Hour || secondsFollow(i + n)))
                out += n == 1 ? std::to_string(c.minute) : twoDigits(c.minute);
            else if (n == 1) out += std::to_string(c.month);
            else if (n == 2) out += twoDigits(c.month);
            else if (n == 3) out += std::string(monthNames[static_cast<std::size_t>(c.month - 1)]).substr(0, 3);
            else out += monthNames[static_cast<std::size_t>(c.month - 1)];
            break;
        case 'y':
            n = std::min<std::size_t>(n, 4);
            // A single y is the day of the year; adding 1 makes January 1 day 1 and not day 0.
            if (n == 1) out += std::to_string(days - daysFromCivil(c.year, 1, 1) + 1);
            else if (n <= 3) out += twoDigits(c.year % 100);
            else out += std::to_string(c.year);
            break;
        case 'h':
            n = std::min<std::size_t>(n, 2);
            {
                int h = twelve ? hour12 : c.hour;
                out += n == 1 ? std::to_string(h) : twoDigits(h);
            }
            break;
        case 'n':
            n = std::min<std::size_t>(n, 2);
            out += n == 1 ? std::to_string(c.minute) : twoDigits(c.minute);
            break;
        case 's':
            n = std::min<std::size_t>(n, 2);
            out += n == 1 ? std::to_string(c.second) : twoDigits(c.second);
            break;
        case 'w':
            n = std::min<std::size_t>(n, 2);
            if (n == 1) out += std::to_string(weekdayOf(days));
            else {
                std::int64_t jan1 = daysFromCivil(c.year, 1, 1);
                // Week of the year with weeks starting on Sunday and January 1 in week 1. If
                // January 1 is a Saturday (7), January 2 gives (1 + 7 - 1) / 7 + 1 = 2.
                out += std::to_string((days - jan1 + weekdayOf(jan1) - 1) / 7 + 1);
            }
            break;
        case 'q':
            n = 1;
            // Integer division groups the months by three: March gives 2 / 3 + 1 = 1 and April 3 /
            // 3 + 1 = 2.
            out += std::to_string((c.month - 1) / 3 + 1);
            break;
        case 'c':
            n = 1;
            out += generalDateText(d);
            break;
        case 't':
            // Five t's ask for the full time; a shorter run is copied as plain text.
            if (n >= 5) {
                n = 5;
                out += timeText(c);
            } else {
                out += f.substr(i, n);
            }
            break;
        default:
            // Other characters are copied without changing last, so the colon in h:mm does not
            // break the link between hour and minute.
            n = 1;
            out += ch;
            i += 1;
            continue;
        }
        last = l == 'h' ? Last::Hour : Last::Other;
        i += n;
    }
    return out;
}

// Names are compared exactly, so the caller passes the format in lower case. When the name is
// unknown, out is left untouched and the caller can try something else.
bool namedDateFormat(const std::string& name, DateTime d, std::string& out)
{
    if (name == "general date") out = generalDateText(d);
    else if (name == "long date") out = formatDateCustom(d, "dddd, mmmm d, yyyy");
    else if (name == "medium date") out = formatDateCustom(d, "dd-mmm-yy");
    else if (name == "short date") out = formatDateCustom(d, "m/d/yyyy");
    else if (name == "long time") out = formatDateCustom(d, "h:mm:ss AM/PM");
    else if (name == "medium time") out = formatDateCustom(d, "hh:mm AM/PM");
    else if (name == "short time") out = formatDateCustom(d, "hh:mm");
    else return false;
    return true;
}

bool isNamedDateFormat(const std::string& name)
{
    // Formats a dummy date and drops the text, so the list of names exists only in
    // namedDateFormat.
    std::string ignored;
    return namedDateFormat(name, DateTime{0}, ignored);
}

// ---- numbers ----

bool isNamedNumberFormat(const std::string& name)
{
    // The same names that namedNumberFormat handles, in lower case because the comparison is
    // exact.
    static constexpr std::array<const char*, 9> names = {"general number", "currency", "fixed", "standard", "percent",
                                                         "scientific", "yes/no", "true/false", "on/off"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

Decimal decimalOf(const Value& v, const Site& site)
{
    switch (v.kind()) {
    case Value::Kind::Integer: return Decimal::fromInteger(v.asInteger());
    // True counts as -1, so it takes the negative section of a format that has one.
    case Value::Kind::Boolean: return Decimal::fromInteger(v.asBoolean() ? -1 : 0);
    case Value::Kind::Currency: return Decimal::fromCurrency(v.asCurrency());
    // A single holds about 7 significant digits; asking for more would show the noise of its
    // binary form.
    case Value::Kind::Single: return Decimal::fromDouble(v.asSingle(), 7);
    default: return Decimal::fromDouble(toReal(v, site));
    }
}

std::string grouped(const std::string& digits)
{
    std::string out;
    std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A comma goes wherever the digits still to come are a multiple of three: 1234567 gets one
        // before 6 and before 3 remaining digits, giving 1,234,567. Only digits may be passed in,
        // no sign or point.
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Works in three steps: the format is parsed into items, the number is scaled and rounded to the
// places found, and the items are then written in order with the digits filled in. The places must
// be counted first, since both rounding and filling depend on them.
std::string formatNumberSection(Decimal d, std::string_view f, bool showSign)
{
    struct Item {
        enum class Kind { Literal, IntDigit, Point, FracDigit, Exponent, ExpDigit } kind;
        char ch = 0;
        std::string text;
    };
    std::vector<Item> items;
    bool seenPoint = false, inExponent = false, grouping = false, expPlus = false;
    int percent = 0, scaleCommas = 0, pendingCommas = 0;
    auto literal = [&](std::string_view t) {
        // Adjacent literal characters are joined into one item.
        if (!items.empty() && items.back().kind == Item::Kind::Literal) items.back().text += t;
        else items.push_back(Item{Item::Kind::Literal, 0, std::string(t)});
    };
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        // A comma's meaning depends on what follows, so commas are held back until the next other
        // character settles it: in #,##0 they group, in 0,"K" they scale.
        if (c != ',' && pendingCommas > 0) {
            // Commas right after the integer digits scale by a thousand each;
            // between digits they ask for grouping.
            if ((c == '0' || c == '#') && !seenPoint && !inExponent) grouping = true;
            else if (!seenPoint) scaleCommas += pendingCommas;
            pendingCommas = 0;
        }
        if (c == '\\') {
            if (i + 1 < f.size()) literal(f.substr(++i, 1));
        } else if (c == '"') {
            std::size_t end = f.find('"', i + 1);
            if (end == std::string_view::npos) end = f.size();
            literal(f.substr(i + 1, end - i - 1));
            i = end;
        } else if ((c == '0' || c == '#') && inExponent) {
            items.push_back(Item{Item::Kind::ExpDigit, c, {}});
        } else if (c == '0' || c == '#') {
            items.push_back(Item{seenPoint ? Item::Kind::FracDigit : Item::Kind::IntDigit, c, {}});
        } else if (c == '.' && !seenPoint && !inExponent) {
            seenPoint = true;
            items.push_back(Item{Item::Kind::Point, c, {}});
        } else if (c == ',' && !seenPoint && !inExponent &&
                   std::any_of(items.begin(), items.end(), [](const Item& it) { return it.kind == Item::Kind::IntDigit; })) {
            ++pendingCommas;
        } else if ((c == 'E' || c == 'e') && !inExponent && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-')) {
            inExponent = true;
            expPlus = f[i + 1] == '+';
            items.push_back(Item{Item::Kind::Exponent, c, {}});
            ++i;
        } else if (c == '%') {
            ++percent;
            literal("%");
        } else {
            literal(f.substr(i, 1));
        }
    }
    // Settles commas at the very end of the format, where no later character does it: "0," scales
    // by a thousand.
    if (pendingCommas > 0 && !seenPoint) scaleCommas += pendingCommas;

    // Moving the exponent scales exactly, without floating-point error, and it has to happen
    // before rounding: 0.256 with 0% becomes 25.6 and then 26%.
    d.exponent += 2 * percent - 3 * scaleCommas;
    int fracCount = 0, intCount = 0;
    for (auto& it : items) {
        if (it.kind == Item::Kind::FracDigit) ++fracCount;
        if (it.kind == Item::Kind::IntDigit) ++intCount;
    }

    int exp10 = 0;
    if (inExponent && !d.isZero()) {
        // The number of integer places sets how many digits stand before the point. For 1234 with
        // 0.00E+00 the magnitude is 4 and lead is 1, so the exponent is 3 and 1.234 rounds to
        // 1.23.
        int lead = std::max(intCount, 1);
        exp10 = d.magnitude() - lead;
        d.exponent -= exp10;
        d.roundTo(fracCount);
        // Rounding can carry into a new digit: 9999 becomes 9.999, then 10.00. The exponent then
        // goes up by one and the digits move back, giving 1.00E+04.
        if (d.magnitude() > lead) {
            ++exp10;
            d.exponent -= 1;
            d.roundTo(fracCount);
        }
    } else {
        d.roundTo(fracCount);
    }
    // Has to follow the rounding, so that -0.004 with 0.00 shows as 0.00 without a minus sign.
    if (d.isZero()) d.negative = false;

    std::string intDigits = d.integerPart();
    // A zero integer part counts as having no digits, so # shows nothing for it and a 0 place
    // supplies the zero: 0.5 is .5 with #.0 and 0.5 with 0.0.
    if (intDigits == "0") intDigits.clear();
    std::string frac = d.fractionPart();
    frac.resize(static_cast<std::size_t>(fracCount), '0');
    // Optional (#) places at the end show no zeros.
    {
        std::vector<char> fracKinds;
        for (auto& it : items)
            if (it.kind == Item::Kind::FracDigit) fracKinds.push_back(it.ch);
        while (!frac.empty() && frac.back() == '0' && fracKinds[frac.size() - 1] == '#') frac.pop_back();
    }

    std::string expDigits;
    {
        int zeros = 0;
        for (auto& it : items)
            if (it.kind == Item::Kind::ExpDigit && it.ch == '0') ++zeros;
        expDigits = std::to_string(std::abs(exp10));
        // Pads the exponent to the number of 0 places but never cuts it: with E+00 an exponent of
        // 5 gives 05 and one of 120 gives 120.
        if (static_cast<int>(expDigits.size()) < zeros) expDigits.insert(0, static_cast<std::size_t>(zeros) - expDigits.size(), '0');
    }

    std::string out;
    // The sign goes before everything else, literals included, so -5 with $0.00 gives -$5.00.
    if (showSign && d.negative) out += '-';
    // Integer places are filled from the right; the leftmost takes every
    // digit left over.
    int intSeen = 0;
    std::size_t fracUsed = 0;
    bool expDone = false;
    std::string full;  // grouped integer text, used when grouping
    if (grouping) {
        int zeros = 0;
        for (auto& it : items)
            if (it.kind == Item::Kind::IntDigit && it.ch == '0') ++zeros;
        std::string padded = intDigits;
        // Zeros are added before grouping so that they get commas too: 12 with 0,000 gives 0,012.
        if (static_cast<int>(padded.size()) < zeros) padded.insert(0, static_cast<std::size_t>(zeros) - padded.size(), '0');
        full = grouped(padded);
    }
    for (auto& it : items) {
        switch (it.kind) {
        case Item::Kind::Literal: out += it.text; break;
        case Item::Kind::IntDigit: {
            if (grouping) {
                // With grouping the first integer place writes the whole number and the later
                // places write nothing.
                if (intSeen == 0) out += full;
                ++intSeen;
                break;
            }
            int fromRight = intCount - intSeen;  // 1-based position from the right
            ++intSeen;
            int have = static_cast<int>(intDigits.size());
            if (intSeen == 1 && have > intCount) {
                // For 12345 with 000 there are 5 digits for 3 places, so the first place writes
                // 123 and the other two write 4 and 5.
                out += intDigits.substr(0, static_cast<std::size_t>(have - intCount + 1));
            } else if (fromRight <= have) {
                out += intDigits[static_cast<std::size_t>(have - fromRight)];
            } else if (it.ch == '0') {
                out += '0';
            }
            break;
        }
        case Item::Kind::Point:
            // The point disappears when optional places left no fraction, so 5 with 0.## gives 5,
            // but a format such as "0." that has no places after it keeps it.
            if (!frac.empty() || fracCount == 0) out += '.';
            break;
        case Item::Kind::FracDigit:
            if (fracUsed < frac.size()) out += frac[fracUsed];
            ++fracUsed;
            break;
        case Item::Kind::Exponent:
            out += it.ch;
            // A minus sign shows for negative exponents under both E+ and E-; only E+ shows a
            // plus, also for zero.
            if (exp10 < 0) out += '-';
            else if (expPlus) out += '+';
            break;
        case Item::Kind::ExpDigit:
            // The first exponent place writes all the digits, already padded, and the others write
            // nothing.
            if (!expDone) out += expDigits;
            expDone = true;
            break;
        }
    }
    return out;
}

std::string formatNumber(const Value& v, std::string_view format, const Site& site)
{
    auto secs = sections(format);
    Decimal d = decimalOf(v, site);
    // The second section takes negative numbers without their sign, since the section brings its
    // own marking: -5 with 0;(0) gives (5). An empty second section falls back to the first, with
    // the minus sign.
    if (secs.size() >= 2 && d.negative && !secs[1].empty()) {
        d.negative = false;
        return formatNumberSection(d, secs[1], false);
    }
    // Zero uses the third section only if it has text; otherwise it is formatted by the first.
    if (secs.size() >= 3 && d.isZero() && !secs[2].empty()) return formatNumberSection(d, secs[2], false);
    return formatNumberSection(d, secs[0], true);
}

bool namedNumberFormat(const std::string& name, const Value& v, const Site& site, std::string& out)
{
    if (name == "general number") {
        // Yes/No and dates show as the numbers they stand for; text as the number it reads as.
        bool asReal = v.kind() == Value::Kind::Boolean || v.kind() == Value::Kind::DateTime;
        out = numberText(asReal ? Value::real(toReal(v, site)) : numValue(toNum(v, site), site));
    } else if (name == "currency") out = formatNumber(v, "$#,##0.00;($#,##0.00)", site);
    else if (name == "fixed") out = formatNumber(v, "0.00", site);
    else if (name == "standard") out = formatNumber(v, "#,##0.00", site);
    else if (name == "percent") out = formatNumber(v, "0.00%", site);
    else if (name == "scientific") out = formatNumber(v, "0.00E+00", site);
    else if (name == "yes/no") out = toReal(v, site) != 0 ? "Yes" : "No";
    else if (name == "true/false") out = toReal(v, site) != 0 ? "True" : "False";
    else if (name == "on/off") out = toReal(v, site) != 0 ? "On" : "Off";
    else return false;
    return true;
}

// ---- text ----

std::string formatText(const std::string& text, std::string_view format)
{
    auto secs = sections(format);
    // The second section is for empty text only; without one, empty text uses the first.
    std::string_view f = text.empty() && secs.size() >= 2 ? std::string_view(secs[1]) : std::string_view(secs[0]);
    bool lower = false, upper = false, leftToRight = false;
    int placeholders = 0;
    for (char c : f) {
        if (c == '<') lower = true;
        if (c == '>') upper = true;
        if (c == '!') leftToRight = true;
        if (c == '@' || c == '&') ++placeholders;
    }
    std::u32string chars;
    for (std::size_t i = 0; i < text.size();) {
        // Decoding advances i, and the text is held as code points so that a placeholder stands
        // for one character and not one byte.
        char32_t c = decodeUtf8(text, i);
        // Lower case wins when both < and > are present.
        chars += lower ? foldCase(c) : upper ? upperCase(c) : c;
    }
    std::string out;
    int len = static_cast<int>(chars.size());
    int k = 0;
    auto put = [&](int index) {
        // Indexes outside the text are ignored, so the callers can work with positions left of its
        // start.
        if (index >= 0 && index < len) appendUtf8(out, chars[static_cast<std::size_t>(index)]);
    };
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c == '<' || c == '>' || c == '!') continue;
        if (c == '\\') {
            if (i + 1 < f.size()) out += f[++i];
        } else if (c == '"') {
            std::size_t end = f.find('"', i + 1);
            if (end == std::string_view::npos) end = f.size();
            out += f.substr(i + 1, end - i - 1);
            i = end;
        } else if (c == '@' || c == '&') {
            // Places are normally filled from the right: "ab" with @@@@ starts at index 2 - 4 =
            // -2, so two spaces come before ab. With ! filling starts at the first character,
            // giving ab and two spaces.
            int index = leftToRight ? k : len - placeholders + k;
            if (!leftToRight && k == 0)
                for (int j = 0; j < len - placeholders; ++j) put(j);  // more characters than places
            if (index >= 0 && index < len) put(index);
            else if (c == '@') out += ' ';
            ++k;
            if (leftToRight && k == placeholders)
                for (int j = placeholders; j < len; ++j) put(j);
        } else {
            out += c;
        }
    }
    // A format without places, such as a lone >, still shows the text, after any literals.
    if (placeholders == 0)
        for (int j = 0; j < len; ++j) put(j);
    return out;
}

} // namespace

std::string generalDateText(DateTime d)
{
    CivilDateTime c = splitDateTime(d);
    bool hasTime = c.hour != 0 || c.minute != 0 || c.second != 0;
    bool dayZero = c.year == 1899 && c.month == 12 && c.day == 30;
    // The date with serial 0, December 30, 1899, stands for a time without a day, so only the time
    // is shown, even at midnight.
    if (dayZero) return timeText(c);
    return hasTime ? dateText(c) + " " + timeText(c) : dateText(c);
}

// Returns false only for a Null that the format has no section for, and out is then left as it
// was. Values that cannot be converted are reported through site.
bool formatValue(const Value& v, std::string_view format, const Site& site, std::string& out)
{
    if (v.isNull()) {
        auto secs = sections(format);
        Traits t = traitsOf(format);
        if (t.textPlaceholders && secs.size() >= 2) {
            // Empty text makes formatText take the second section, so Null and empty text look
            // alike under a text format.
            out = formatText("", format);
            return true;
        }
        if (secs.size() >= 4) {
            // The fourth section is written with a zero as its number, so digit places in it show
            // as they would for 0.
            out = formatNumberSection(Decimal(), secs[3], false);
            return true;
        }
        return false;
    }
    if (format.empty()) {
        out = toText(v, site);
        return true;
    }
    std::string name = lowerAscii(format);
    Traits traits = traitsOf(format);
    // Digit places outweigh date letters: a number format may contain letters such as d or s as
    // plain text, and it remains a number format.
    bool dateFormat = traits.dateTokens && !traits.digitPlaceholders;

    switch (v.kind()) {
    case Value::Kind::Bytes: out = toText(v, site); return true;  // throws the mismatch
    case Value::Kind::Text: {
        // Tested first, so text under a format with text placeholders is never read as a number or
        // a date.
        if (traits.textPlaceholders) {
            out = formatText(v.asText(), format);
            return true;
        }
        // Text that reads as a number or a date takes number and date formats.
        Num n;
        DateTime d;
        if (!dateFormat && (traits.digitPlaceholders || isNamedNumberFormat(name)) && parseNumberText(v.asText(), n))
            return formatValue(numValue(n, site), format, site, out);
        if ((dateFormat || isNamedDateFormat(name)) && parseDateText(v.asText(), d))
            return formatValue(Value::dateTime(d), format, site, out);
        // Text that no branch above took is returned unchanged, whatever the format says.
        out = v.asText();
        return true;
    }
    case Value::Kind::DateTime: {
        DateTime d = checkedDate(v.asDateTime().serial, site);
        // Names come before the letter test, because names such as Fixed or Standard contain date
        // letters and would otherwise be read as date tokens.
        if (namedDateFormat(name, d, out)) return true;
        if (namedNumberFormat(name, Value::real(d.serial), site, out)) return true;
        // For a date, a format with neither date letters nor digit places goes the date way, where
        // its characters are copied as literals.
        if (dateFormat || !traits.digitPlaceholders) out = formatDateCustom(d, format);
        else out = formatNumber(Value::real(d.serial), format, site);
        return true;
    }
    default: {
        if (namedNumberFormat(name, v, site, out)) return true;
        if (dateFormat || isNamedDateFormat(name)) {
            // A number under a date format is taken as a date serial, and checkedDate stands
            // between the raw number and the calendar code.
            DateTime d = checkedDate(toReal(v, site), site);
            if (!namedDateFormat(name, d, out)) out = formatDateCustom(d, format);
            return true;
        }
        out = formatNumber(v, format, site);
        return true;
    }
    }
}

} // namespace orvane::engine::expr
