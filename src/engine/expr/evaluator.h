// Runs a condition's tree over one record.
#pragma once

#include <string_view>
#include <vector>

#include "engine/expr/ast.h"
#include "engine/value.h"

namespace orvane::engine::expr {

class Evaluator {
public:
    Evaluator(std::string_view text, const std::vector<Value>& record) : text_(text), record_(record) {}
    Value eval(const Node& n);

private:
    friend class NodeCallArgs;
    // The value of a field or literal without a copy; others are evaluated into scratch.
    const Value& ref(const Node& n, Value& scratch);
    Value logic(const Node& n);
    Value like(const Node& n);
    Value between(const Node& n);
    Value in(const Node& n);
    Value call(const Node& n);

    std::string_view text_;
    const std::vector<Value>& record_;
};

} // namespace orvane::engine::expr
