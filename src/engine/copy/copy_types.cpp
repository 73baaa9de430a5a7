// Type mapping of a copy into a native database.
#include "engine/copy/copy_types.h"

#include "engine/value.h"

namespace orvane::engine {

// The fixed Binary type, which new tables cannot have, becomes Binary; the
// values are the same bytes.
FieldDef nativeTargetField(FieldDef f)
{
    if (f.type == type::FixedBinary) {
        f.type = type::Binary;
        f.size = 0;
    }
    return f;
}

} // namespace orvane::engine
