// The tree of a parsed find condition. Drivers that translate conditions into
// their own query language walk it; the evaluator runs it over one record.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/value.h"

namespace orvane::engine::expr {

// What the parser knows of an expression's type before any record is read.
// Any: decided per record (an untyped field, IIf of mixed branches, ...).
enum class StaticType { Any, Null, Boolean, Number, Date, Text, Bytes };

enum class Op {
    // unary
    Negate, Plus, Not,
    // arithmetic and text
    Power, Multiply, Divide, IntDivide, Mod, Add, Subtract, Concat,
    // comparisons
    Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Like,
    // logic
    And, Or, Xor, Eqv, Imp,
};

struct Function;     // functions.h
class LikePattern;   // like.h

struct Node {
    enum class Kind {
        Literal,  // value
        Field,    // field: position in the record
        Unary,    // op, args[0]
        Binary,   // op, args[0] op args[1]; Like has negated for Not Like
        IsNull,   // args[0] Is [Not] Null
        Between,  // args[0] [Not] Between args[1] And args[2]
        In,       // args[0] [Not] In (args[1], ...)
        Call,     // function(args...)
    };

    Kind kind = Kind::Literal;
    std::size_t pos = 0;  // byte offset in the condition text, for error texts
    StaticType type = StaticType::Any;
    Value value;                  // Literal
    int field = -1;               // Field
    Op op = Op::Equal;            // Unary, Binary
    bool negated = false;         // Is Not Null, Not Between, Not In, Not Like
    const Function* function = nullptr;  // Call
    std::string name;             // Field or Call: the name as the field list / function table spells it
    std::vector<std::unique_ptr<Node>> args;
    // Like with a literal pattern: the pattern, compiled once.
    std::shared_ptr<const LikePattern> pattern;
    int height = 1;  // of the subtree, which the parser keeps bounded
};

// True for the six comparison operators (not Like).
inline bool isComparison(Op op) { return op >= Op::Equal && op <= Op::GreaterEqual; }

// The comparison with its sides swapped: a < b is b > a.
inline Op mirrored(Op op)
{
    switch (op) {
    case Op::Less: return Op::Greater;
    case Op::Greater: return Op::Less;
    case Op::LessEqual: return Op::GreaterEqual;
    case Op::GreaterEqual: return Op::LessEqual;
    default: return op;
    }
}

} // namespace orvane::engine::expr
