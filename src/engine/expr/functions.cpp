// The function table and the helpers shared by the implementations.
#include "engine/expr/functions.h"

#include <limits>

#include "engine/expr/value_ops.h"
#include "engine/names.h"

namespace orvane::engine::expr {

// Keeps one table of the built-in functions, filled group by group on the first lookup and
// unchanged afterwards, so a returned pointer stays valid. A name that matches no entry gives
// nullptr. The argument helpers evaluate through CallArgs and pass Null on as an empty optional,
// which callers test before using the value.
const Function* findFunction(std::string_view name)
{
    static const std::vector<Function> table = [] {
        std::vector<Function> t;
        addTextFunctions(t);
        addNumberFunctions(t);
        addConversionFunctions(t);
        addDateFunctions(t);
        return t;
    }();
    for (const auto& f : table)
        if (sameName(f.name, name)) return &f;
    return nullptr;
}

std::optional<std::string> textArg(CallArgs& a, std::size_t i)
{
    Value v = a.get(i);
    if (v.isNull()) return std::nullopt;
    return toText(v, a.argSite(i));
}

std::optional<std::int64_t> wholeArg(CallArgs& a, std::size_t i, std::int64_t lo, std::int64_t hi,
                                     std::string_view what)
{
    Value v = a.get(i);
    if (v.isNull()) return std::nullopt;
    Site site = a.argSite(i);
    // Converted with the full 64-bit range first, so that a number outside lo to hi gets the
    // message below, which names both limits.
    std::int64_t w = toWhole(v, site, std::numeric_limits<std::int64_t>::min(),
                             std::numeric_limits<std::int64_t>::max(), what);
    if (w < lo || w > hi)
        site.fail(ErrorCode::ExprInvalidArgument, "The " + std::string(what) + " must be between " +
                                                      std::to_string(lo) + " and " + std::to_string(hi));
    return w;
}

} // namespace orvane::engine::expr
