// Find conditions: the engine's expression language, parsed into a tree and
// evaluated here, never pasted into SQL.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/schema.h"
#include "engine/value.h"

namespace orvane::engine::expr {

// A parsed condition, bound to the fields of one row set.
class Condition {
public:
    virtual ~Condition() = default;
};

// Parses `text` against `fields`. Throws Error with one of the Expr* codes,
// whose text shows where the problem is.
std::unique_ptr<Condition> parseCondition(std::string_view text, const std::vector<FieldDef>& fields);

// True only when the condition is True for this record (Null and False do
// not match). Throws Error for a failure during evaluation (for example a
// division by zero).
bool matches(const Condition& condition, const std::vector<Value>& record);

} // namespace orvane::engine::expr
