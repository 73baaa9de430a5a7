// Names of value kinds.
#include "engine/value.h"

namespace orvane::engine {

// Maps each kind to a fixed literal, so the returned view stays valid for the whole run.
std::string_view kindName(Value::Kind kind)
{
    switch (kind) {
    case Value::Kind::Null: return "Null";
    case Value::Kind::Boolean: return "Yes/No";
    case Value::Kind::Integer: return "whole number";
    case Value::Kind::Currency: return "Currency";
    case Value::Kind::Single: return "Single";
    case Value::Kind::Double: return "Double";
    case Value::Kind::DateTime: return "Date/Time";
    case Value::Kind::Text: return "Text";
    case Value::Kind::Bytes: return "Binary";
    }
    // Reached only by a number outside the enumeration, since every kind returns above.
    return "unknown";
}

} // namespace orvane::engine
