// The parser: tokens to a tree bound to a row set's fields, with the type
// checks that the field types make certain.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/expr/ast.h"
#include "engine/schema.h"

namespace orvane::engine::expr {

std::unique_ptr<Node> parseTree(std::string_view text, const std::vector<FieldDef>& fields);

// The static type of a field of this type code.
StaticType fieldStaticType(int typeCode);

} // namespace orvane::engine::expr
