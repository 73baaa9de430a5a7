// Placeholder until the expression language lands: every condition is refused.
#include "engine/error.h"
#include "engine/expr/condition.h"

namespace orvane::engine::expr {

std::unique_ptr<Condition> parseCondition(std::string_view, const std::vector<FieldDef>&)
{
    fail(ErrorCode::NotYetSupported, "Find conditions are not yet supported.");
}

bool matches(const Condition&, const std::vector<Value>&) { return false; }

} // namespace orvane::engine::expr
