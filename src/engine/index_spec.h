// The index field text: "+[Name];-[Date]", "+Name;-Date" or "Name;Date".
#pragma once

#include <string_view>
#include <vector>

#include "engine/schema.h"

namespace orvane::engine {

// Parses an index field text into its fields. A missing sign means
// ascending; brackets around a name are optional. Throws Error
// (InvalidArgument) for an empty text or an empty or unclosed name.
std::vector<IndexField> parseIndexFields(std::string_view text);

} // namespace orvane::engine
