// The types a copied field gets in a native database: the one place where
// a source type that native tables cannot have is mapped to one they can.
#pragma once

#include "engine/schema.h"

namespace orvane::engine {

FieldDef nativeTargetField(FieldDef f);

} // namespace orvane::engine
