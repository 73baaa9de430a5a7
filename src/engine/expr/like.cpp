// Like pattern matching. Every element but * matches exactly one character,
// so the classic backtrack-to-the-last-star scan is exact and runs in
// O(pattern x text) at worst, whatever the pattern.
#include "engine/expr/like.h"

#include "engine/expr/text_fold.h"

namespace orvane::engine::expr {

// Decodes the pattern to code points, so that ? and sets count characters and not bytes, then
// turns them into elements_ for matches to walk. Literals and set bounds are case-folded here
// once; matchOne folds the text side. When a message is returned, out holds a partly built pattern
// and must not be used.
std::optional<std::string> LikePattern::compile(std::string_view pattern, LikePattern& out)
{
    out = LikePattern();
    std::u32string chars;
    for (std::size_t i = 0; i < pattern.size();) chars += decodeUtf8(pattern, i);

    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        Element e;
        if (c == '*') {
            // a**b means the same as a*b, so a run of stars is kept as one element.
            if (!out.elements_.empty() && out.elements_.back().kind == Element::Kind::AnyRun) continue;
            e.kind = Element::Kind::AnyRun;
        } else if (c == '?') {
            e.kind = Element::Kind::One;
        } else if (c == '#') {
            e.kind = Element::Kind::Digit;
        } else if (c == '[') {
            std::size_t j = i + 1;
            e.kind = Element::Kind::Set;
            if (j < chars.size() && chars[j] == '!') {
                e.negate = true;
                ++j;
            }
            while (j < chars.size() && chars[j] != ']') {
                char32_t lo = chars[j], hi = lo;
                // A - between two characters makes a range; first or last it is itself.
                if (j + 2 < chars.size() && chars[j + 1] == '-' && chars[j + 2] != ']') {
                    // In [a-c], lo is a, hi is c and j skips all three. In [a-] the character
                    // after - is the closing ], so a and - are added singly.
                    hi = chars[j + 2];
                    j += 3;
                } else {
                    ++j;
                }
                // Folding comes before the order check because matchOne compares folded
                // characters. [Z-a] is therefore refused: without case, z comes after a.
                lo = foldCase(lo), hi = foldCase(hi);
                if (lo > hi) return "The Like pattern has a range whose first character comes after its last";
                e.ranges.emplace_back(lo, hi);
            }
            if (j >= chars.size()) return "The Like pattern has a [ without its closing ]";
            // Leaves i on the closing ], which the loop's ++i then steps over.
            i = j;
            // [] matches the empty text: nothing to add.
            if (e.ranges.empty() && !e.negate) continue;
        } else {
            e.kind = Element::Kind::Char;
            e.ch = foldCase(c);
        }
        out.elements_.push_back(std::move(e));
    }

    // Collects the leading literal characters: abc* and abc?* both give the prefix abc, but only
    // the first is prefix-only. A lone * gives an empty prefix and still counts as prefix-only.
    std::size_t k = 0;
    while (k < out.elements_.size() && out.elements_[k].kind == Element::Kind::Char) out.prefix_ += out.elements_[k++].ch;
    out.prefixOnly_ = k == out.elements_.size() ||
                      (k + 1 == out.elements_.size() && out.elements_[k].kind == Element::Kind::AnyRun);
    return std::nullopt;
}

bool LikePattern::matchOne(const Element& e, char32_t c) const
{
    switch (e.kind) {
    case Element::Kind::AnyRun: return true;
    case Element::Kind::One: return true;
    case Element::Kind::Digit: return c >= '0' && c <= '9';
    case Element::Kind::Char: return foldCase(c) == e.ch;
    case Element::Kind::Set: {
        char32_t f = foldCase(c);
        bool found = false;
        for (auto [lo, hi] : e.ranges)
            if (f >= lo && f <= hi) found = true;
        // Flips the result for [!...]. An empty negated set, [!], finds nothing and so accepts any
        // one character.
        return found != e.negate;
    }
    }
    return false;
}

bool LikePattern::matches(std::string_view text) const
{
    std::u32string chars;
    chars.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) chars += decodeUtf8(text, i);

    std::size_t p = 0, t = 0;
    // Position of the latest * in the pattern, npos while there is none, and the place in the text
    // where its run currently ends.
    std::size_t starP = std::string::npos, starT = 0;
    while (t < chars.size()) {
        if (p < elements_.size() && elements_[p].kind == Element::Kind::AnyRun) {
            starP = p++;
            starT = t;
        } else if (p < elements_.size() && matchOne(elements_[p], chars[t])) {
            ++p, ++t;
        } else if (starP != std::string::npos) {
            // Lets the last * take one more character and retries from the element after it. For
            // a*bc on abbc, the first b matches but the next b is not c, so the star takes the
            // first b and bc then matches the rest.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < elements_.size() && elements_[p].kind == Element::Kind::AnyRun) ++p;
    // The text is used up, so only stars may remain: ab* matches ab, ab? does not.
    return p == elements_.size();
}

} // namespace orvane::engine::expr
