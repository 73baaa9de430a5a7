// The Jet driver: Access .mdb files of Jet3 and Jet4 and .accdb files of
// ACE, chosen by the file's header. Files are read through mdbtools in a
// helper process (orvane-jet-reader) and are read-only; Compact copies one
// into a new native database (engine/copy_database.h). See docs/jet.md.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/driver.h"

namespace orvane::engine::jet {

std::unique_ptr<Driver> makeDriver();
// The Jet driver's format and capabilities: read-only, compacted by copy.
const DriverDescription& description();

// Whether a file beginning with these bytes was written by the Jet or ACE
// engine: "Standard Jet DB" / "Standard ACE DB" and its terminating zero at
// offset 4 of a page of type 0.
bool isJetHeader(std::span<const std::uint8_t> header);
// Whether the signature alone is there (at offset 4), whatever is around it.
bool hasJetSignature(std::span<const std::uint8_t> header);

} // namespace orvane::engine::jet
