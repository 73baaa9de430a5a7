// The built-in functions of the condition language: one table, looked up
// by name without regard to case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/ast.h"
#include "engine/expr/site.h"
#include "engine/value.h"

namespace orvane::engine::expr {

// The arguments of one call. Arguments are evaluated when asked for, so
// IIf evaluates only the branch it takes.
class CallArgs {
public:
    virtual ~CallArgs() = default;
    virtual std::size_t size() const = 0;
    virtual Value get(std::size_t i) = 0;
    virtual StaticType staticType(std::size_t i) const = 0;
    // The call (for errors about the call) and each argument (for errors about it).
    virtual const Site& site() const = 0;
    virtual Site argSite(std::size_t i) const = 0;
};

using FunctionImpl = Value (*)(CallArgs&);

struct Function {
    std::string_view name;  // as the documentation spells it
    int minArgs = 0;
    int maxArgs = 0;
    StaticType result = StaticType::Any;
    FunctionImpl impl = nullptr;
    // When >= 0, the result has the type shared by the arguments from this
    // one on (Nz: 0, IIf: 1); result is the fallback.
    int resultFromArg = -1;
};

const Function* findFunction(std::string_view name);

// Tables of each group, gathered by findFunction.
void addTextFunctions(std::vector<Function>& table);
void addNumberFunctions(std::vector<Function>& table);
void addConversionFunctions(std::vector<Function>& table);
void addDateFunctions(std::vector<Function>& table);

// Helpers for the implementations: nothing for a Null argument.
std::optional<std::string> textArg(CallArgs& a, std::size_t i);
std::optional<std::int64_t> wholeArg(CallArgs& a, std::size_t i, std::int64_t lo, std::int64_t hi,
                                     std::string_view what);

// The longest text a function builds (Space, String): 65,535 characters.
constexpr std::int64_t maxBuiltCharacters = 65535;

} // namespace orvane::engine::expr
