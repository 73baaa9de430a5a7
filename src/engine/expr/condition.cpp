// The entry points of the condition language.
#include "engine/expr/condition.h"

#include "engine/expr/ast.h"
#include "engine/expr/evaluator.h"
#include "engine/expr/parser.h"
#include "engine/expr/site.h"
#include "engine/expr/value_ops.h"

namespace orvane::engine::expr {

Condition::Condition(std::string text, std::vector<FieldDef> fields, std::unique_ptr<Node> root)
    : text_(std::move(text)), fields_(std::move(fields)), root_(std::move(root))
{
}

Condition::~Condition() = default;

std::unique_ptr<Condition> parseCondition(std::string_view text, const std::vector<FieldDef>& fields)
{
    auto root = parseTree(text, fields);
    return std::make_unique<Condition>(std::string(text), fields, std::move(root));
}

Value evaluate(const Condition& condition, const std::vector<Value>& record)
{
    return Evaluator(condition.text(), record).eval(condition.root());
}

bool matches(const Condition& condition, const std::vector<Value>& record)
{
    Value v = evaluate(condition, record);
    auto b = toBool(v, Site{condition.text(), condition.root().pos});
    return b && *b;
}

} // namespace orvane::engine::expr
