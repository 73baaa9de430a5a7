// Text functions: Left, Right, Mid, Len, InStr, UCase, LCase, Trim, LTrim,
// RTrim, Space, String, Format. Positions and lengths count characters.
#include <limits>
#include <vector>

#include "engine/expr/format.h"
#include "engine/expr/functions.h"
#include "engine/expr/text_fold.h"
#include "engine/expr/value_ops.h"

namespace orvane::engine::expr {
namespace {

// Works on UTF-8 text but takes and returns positions in characters, converting to byte offsets
// before cutting. Searching first decodes both texts to one element per character, so an index
// found is directly a character position. Positions seen by the user start at 1, those inside the
// code at 0. A Null among the arguments gives Null, except in Format, which decides for itself.
constexpr std::int64_t big = std::numeric_limits<std::int32_t>::max();

Value leftFn(CallArgs& a)
{
    auto s = textArg(a, 0);
    auto n = wholeArg(a, 1, 0, big, "length of Left");
    if (!s || !n) return Value();
    // Cutting at the byte offset of character n keeps a multibyte character from being split.
    return Value::text(s->substr(0, byteOffset(*s, static_cast<std::size_t>(*n))));
}

Value rightFn(CallArgs& a)
{
    auto s = textArg(a, 0);
    auto n = wholeArg(a, 1, 0, big, "length of Right");
    if (!s || !n) return Value();
    std::size_t count = characterCount(*s);
    // Asking for at least the whole length skips nothing, which also keeps the unsigned
    // subtraction from wrapping. For "héllo" and 2, three characters are skipped, which is four
    // bytes.
    std::size_t skip = static_cast<std::size_t>(*n) >= count ? 0 : count - static_cast<std::size_t>(*n);
    return Value::text(s->substr(byteOffset(*s, skip)));
}

Value midFn(CallArgs& a)
{
    auto s = textArg(a, 0);
    auto start = wholeArg(a, 1, 1, big, "start of Mid");
    std::optional<std::int64_t> len = big;
    if (a.size() > 2) len = wholeArg(a, 2, 0, big, "length of Mid");
    if (!s || !start || !len) return Value();
    // The start may lie past the end of the text; byteOffset must then stay within it, because
    // substr throws for a position beyond the size.
    std::size_t from = byteOffset(*s, static_cast<std::size_t>(*start - 1));
    std::string_view rest = std::string_view(*s).substr(from);
    return Value::text(std::string(rest.substr(0, byteOffset(rest, static_cast<std::size_t>(*len)))));
}

Value lenFn(CallArgs& a)
{
    auto s = textArg(a, 0);
    if (!s) return Value();
    return Value::integer(static_cast<std::int64_t>(characterCount(*s)));
}

std::u32string decoded(std::string_view s, bool fold)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = decodeUtf8(s, i);
        // Folding replaces one character with one character, so positions match those of the
        // original text.
        out += fold ? foldCase(c) : c;
    }
    return out;
}

// Knuth-Morris-Pratt: linear in both texts whatever they hold.
std::size_t findText(const std::u32string& hay, const std::u32string& needle, std::size_t from)
{
    // An empty text is found right where the search starts; this also protects the loops below,
    // which read needle[k].
    if (needle.empty()) return from;
    // fail[i] is the length of the longest proper prefix of the needle that also ends at i: for
    // "abab" it is 0, 0, 1, 2. After a mismatch the search falls back to that length and never
    // moves backward in the text.
    std::vector<std::size_t> fail(needle.size(), 0);
    for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k > 0 && needle[i] != needle[k]) k = fail[k - 1];
        if (needle[i] == needle[k]) ++k;
        fail[i] = k;
    }
    for (std::size_t i = from, k = 0; i < hay.size(); ++i) {
        while (k > 0 && hay[i] != needle[k]) k = fail[k - 1];
        if (hay[i] == needle[k]) ++k;
        if (k == needle.size()) return i + 1 - needle.size();
    }
    return std::u32string::npos;
}

Value inStrFn(CallArgs& a)
{
    // InStr(text, sought), InStr(start, text, sought[, compare]).
    std::size_t first = a.size() >= 3 ? 1 : 0;
    std::optional<std::int64_t> start = 1;
    if (a.size() >= 3) start = wholeArg(a, 0, 1, big, "start of InStr");
    auto hay = textArg(a, first);
    auto needle = textArg(a, first + 1);
    // Case is ignored unless the fourth argument is 0. With three arguments the first is the
    // start, so a comparison can be given only together with a start.
    std::optional<std::int64_t> compare = 1;
    if (a.size() == 4) compare = wholeArg(a, 3, 0, 1, "comparison of InStr (0 exact, 1 ignoring case)");
    if (!start || !hay || !needle || !compare) return Value();
    bool fold = *compare == 1;
    std::u32string h = decoded(*hay, fold), n = decoded(*needle, fold);
    std::size_t from = static_cast<std::size_t>(*start - 1);
    // A start one past the last character is still allowed, so InStr(4, "abc", "") is 4, while a
    // start of 5 gives 0.
    if (from > h.size()) return Value::integer(0);
    std::size_t at = findText(h, n, from);
    return Value::integer(at == std::u32string::npos ? 0 : static_cast<std::int64_t>(at) + 1);
}

Value ucaseFn(CallArgs& a)
{
    auto s = textArg(a, 0);
    return s ? Value::text(toUpperText(*s)) : Value();
}

Value lcaseFn(CallArgs& a)
{
    auto s = textArg(a, 0);
    return s ? Value::text(toLowerText(*s)) : Value();
}

Value trimmed(CallArgs& a, bool left, bool right)
{
    auto s = textArg(a, 0);
    if (!s) return Value();
    // A view into s is narrowed without copying; the text is copied once on return, while s still
    // exists. Only the space character is removed, so tabs and line ends stay.
    std::string_view v = *s;
    while (left && !v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (right && !v.empty() && v.back() == ' ') v.remove_suffix(1);
    return Value::text(std::string(v));
}
Value trimFn(CallArgs& a) { return trimmed(a, true, true); }
Value ltrimFn(CallArgs& a) { return trimmed(a, true, false); }
Value rtrimFn(CallArgs& a) { return trimmed(a, false, true); }

Value repeated(const std::string& unit, std::int64_t n)
{
    std::string out;
    // n must not be negative, since the cast would turn it into a huge size. Both callers limit it
    // to 0 through maxBuiltCharacters.
    out.reserve(unit.size() * static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) out += unit;
    return Value::text(std::move(out));
}

Value spaceFn(CallArgs& a)
{
    auto n = wholeArg(a, 0, 0, maxBuiltCharacters, "length of Space");
    return n ? repeated(" ", *n) : Value();
}

Value stringFn(CallArgs& a)
{
    auto n = wholeArg(a, 0, 0, maxBuiltCharacters, "length of String");
    Value c = a.get(1);
    if (!n || c.isNull()) return Value();
    std::string unit;
    if (c.kind() == Value::Kind::Text) {
        const std::string& t = c.asText();
        if (t.empty()) a.argSite(1).fail(ErrorCode::ExprInvalidArgument, "String needs a character to repeat");
        std::size_t i = 0;
        // Decoding is done only to move i past the first character, so the unit is that
        // character's full byte sequence and the rest of the text is ignored.
        decodeUtf8(t, i);
        unit = t.substr(0, i);
    } else {
        std::int64_t code = toWhole(c, a.argSite(1), 0, 0x10FFFF, "a character code");
        // This range is reserved for UTF-16 surrogates, which are not characters and have no valid
        // UTF-8 form.
        if (code >= 0xD800 && code <= 0xDFFF)
            a.argSite(1).fail(ErrorCode::ExprInvalidArgument, "The character code is not a character");
        appendUtf8(unit, static_cast<char32_t>(code));
    }
    return repeated(unit, *n);
}

Value formatFn(CallArgs& a)
{
    Value v = a.get(0);
    std::string format;
    if (a.size() > 1) {
        auto f = textArg(a, 1);
        // A Null format is treated like a missing one, as an empty format. The value is handed
        // over even when Null, because a format section may supply text for it.
        if (f) format = *f;
    }
    std::string out;
    if (!formatValue(v, format, a.argSite(0), out)) return Value();
    return Value::text(std::move(out));
}

} // namespace

// The lower count is what an implementation may read unchecked; Mid, InStr and Format look at
// size() before they touch an optional argument.
void addTextFunctions(std::vector<Function>& t)
{
    using S = StaticType;
    t.push_back({"Left", 2, 2, S::Text, leftFn});
    t.push_back({"Right", 2, 2, S::Text, rightFn});
    t.push_back({"Mid", 2, 3, S::Text, midFn});
    t.push_back({"Len", 1, 1, S::Number, lenFn});
    t.push_back({"InStr", 2, 4, S::Number, inStrFn});
    t.push_back({"UCase", 1, 1, S::Text, ucaseFn});
    t.push_back({"LCase", 1, 1, S::Text, lcaseFn});
    t.push_back({"Trim", 1, 1, S::Text, trimFn});
    t.push_back({"LTrim", 1, 1, S::Text, ltrimFn});
    t.push_back({"RTrim", 1, 1, S::Text, rtrimFn});
    t.push_back({"Space", 1, 1, S::Text, spaceFn});
    t.push_back({"String", 2, 2, S::Text, stringFn});
    t.push_back({"Format", 1, 2, S::Text, formatFn});
}

} // namespace orvane::engine::expr
