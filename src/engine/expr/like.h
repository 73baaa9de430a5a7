// Like patterns: * any run, ? one character, # one digit, [abc] [a-z] [!a-z]
// one character of (or not of) a set. Every other character, % and _
// included, stands for itself. Matching ignores case (text_fold.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::engine::expr {

class LikePattern {
public:
    // Nothing, or the reason the pattern is malformed (an unclosed [ ...).
    static std::optional<std::string> compile(std::string_view pattern, LikePattern& out);
    bool matches(std::string_view text) const;

    // The text every match must begin with (folded), and whether the
    // pattern is exactly that text followed by one * (or nothing at all).
    const std::u32string& literalPrefix() const { return prefix_; }
    bool isPrefixOnly() const { return prefixOnly_; }

private:
    struct Element {
        enum class Kind { AnyRun, One, Digit, Char, Set } kind = Kind::Char;
        char32_t ch = 0;
        bool negate = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };
    bool matchOne(const Element& e, char32_t c) const;

    std::vector<Element> elements_;
    std::u32string prefix_;
    bool prefixOnly_ = false;
};

} // namespace orvane::engine::expr
