// Compact of an Access file into a new native database.
#include "engine/jet/jet_compact.h"

#include "engine/error.h"

namespace orvane::engine::jet {

void compactToNative(const OpenRequest& source, const std::string&)
{
    fail(ErrorCode::NotYetSupported, "Compacting " + quote(source.name) + " is not yet supported.");
}

} // namespace orvane::engine::jet
