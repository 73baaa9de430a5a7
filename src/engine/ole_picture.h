// Pictures inside OLE values. Access stores a picture in an OLE Object field
// wrapped in its OLE header (signature 0x15 0x1C) and an OLE 1.0 stream; the
// record window shows the picture when it finds one. The stored value is
// never changed: Compact copies the whole OLE value.
#pragma once

#include <optional>

#include "engine/value.h"

namespace orvane::engine {

// The bytes of the picture file (BMP, PNG, JPEG or GIF) held in `ole`: the
// value itself when it is a picture file, else the picture found inside an
// Access OLE wrapper; nothing when there is none.
std::optional<Bytes> embeddedPicture(const Bytes& ole);

} // namespace orvane::engine
