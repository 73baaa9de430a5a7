// Type mapping of a copy into a native database.
#include "engine/copy/copy_types.h"

#include "engine/value.h"

namespace orvane::engine {

// The fixed Binary type, which new tables cannot have, becomes Binary of the
// same size (so it can still be indexed); the values are the same bytes. The
// other types, Large Number and Decimal (with its precision and scale) among
// them, stay as they are. A calculated field's copy is a plain field that
// holds the stored results.
FieldDef nativeTargetField(FieldDef f)
{
    if (f.type == type::FixedBinary) f.type = type::Binary;
    f.attributes &= attr::Counter;
    return f;
}

} // namespace orvane::engine
