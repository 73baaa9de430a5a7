// Checks of the property blocks (the KKD/MR2 values of MSysObjects' LvProp
// column) before mdbtools parses them: its parser steps from block to block
// by the lengths they state, and a length of 0 in a damaged file keeps it
// going round for ever.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane::engine::jet {

// Whether walking the blocks as mdbtools does ends, inside the `size` bytes.
// A value that is not a property list at all is passed (mdbtools refuses it
// itself).
bool propertyBlocksEnd(const std::uint8_t* data, std::size_t size);

} // namespace orvane::engine::jet
