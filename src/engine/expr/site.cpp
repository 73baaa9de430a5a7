// Error texts that point into the condition.
#include "engine/expr/site.h"

#include "engine/expr/text_fold.h"

namespace orvane::engine::expr {

std::string Site::where() const
{
    std::size_t at = pos < text.size() ? pos : text.size();
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= text.size()) return " (at the end of the condition)";
    // A snippet of up to 16 characters, cut at a character boundary.
    std::size_t end = at + byteOffset(text.substr(at), 16);
    std::string snippet(text.substr(at, end - at));
    if (end < text.size()) snippet += "...";
    std::size_t character = characterCount(text.substr(0, at)) + 1;
    return " (at character " + std::to_string(character) + ", near " + quote(snippet) + ")";
}

void Site::fail(ErrorCode code, const std::string& message) const
{
    engine::fail(code, message + where() + ".");
}

} // namespace orvane::engine::expr
