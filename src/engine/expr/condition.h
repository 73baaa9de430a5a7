// Find conditions: the engine's expression language, parsed into a tree and
// evaluated here, never pasted into SQL.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/schema.h"
#include "engine/value.h"

namespace orvane::engine::expr {

struct Node;

// A parsed condition, bound to the fields of one row set.
class Condition {
public:
    Condition(std::string text, std::vector<FieldDef> fields, std::unique_ptr<Node> root);
    virtual ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // The tree (ast.h), for drivers that translate it.
    const Node& root() const { return *root_; }
    const std::string& text() const { return text_; }
    const std::vector<FieldDef>& fields() const { return fields_; }

private:
    std::string text_;
    std::vector<FieldDef> fields_;
    std::unique_ptr<Node> root_;
};

// Parses `text` against `fields`. Throws Error with one of the Expr* codes,
// whose text shows where the problem is.
std::unique_ptr<Condition> parseCondition(std::string_view text, const std::vector<FieldDef>& fields);

// True only when the condition is True for this record (Null and False do
// not match). Throws Error for a failure during evaluation (for example a
// division by zero).
bool matches(const Condition& condition, const std::vector<Value>& record);

// The value of the condition for this record: True, False or Null, or
// whatever the expression yields when it is not a comparison.
Value evaluate(const Condition& condition, const std::vector<Value>& record);

} // namespace orvane::engine::expr
