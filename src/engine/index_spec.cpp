// Parsing of the index field text.
#include "engine/index_spec.h"

#include "engine/error.h"

namespace orvane::engine {
namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

} // namespace

std::vector<IndexField> parseIndexFields(std::string_view text)
{
    std::vector<IndexField> fields;
    std::string_view rest = text;
    if (trim(rest).empty())
        fail(ErrorCode::InvalidArgument, "The index has no fields.");
    while (true) {
        // A bracketed name may contain ';', so split by hand.
        rest = trim(rest);
        IndexField f;
        if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
            f.descending = rest.front() == '-';
            rest.remove_prefix(1);
            rest = trim(rest);
        }
        std::string_view name;
        if (!rest.empty() && rest.front() == '[') {
            auto close = rest.find(']');
            if (close == std::string_view::npos)
                fail(ErrorCode::InvalidArgument,
                     "The index field text " + quote(text) + " has a '[' without its ']'.");
            name = rest.substr(1, close - 1);
            rest.remove_prefix(close + 1);
            rest = trim(rest);
            if (!rest.empty() && rest.front() != ';')
                fail(ErrorCode::InvalidArgument,
                     "The index field text " + quote(text) + " has text after a bracketed name.");
        } else {
            auto semi = rest.find(';');
            name = trim(rest.substr(0, semi));
            rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi);
        }
        if (name.empty())
            fail(ErrorCode::InvalidArgument, "The index field text " + quote(text) + " has an empty field name.");
        f.name = std::string(name);
        fields.push_back(std::move(f));
        if (rest.empty()) break;
        rest.remove_prefix(1);  // the ';'
        if (trim(rest).empty()) break;  // a trailing ';' is tolerated
    }
    return fields;
}

} // namespace orvane::engine
