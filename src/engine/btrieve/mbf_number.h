// Numbers in Microsoft Binary Format (the BFLOAT type): 4-byte values as
// doubles, which hold every one of them exactly, and 8-byte values, whose
// 56 mantissa bits are more than a double has, as the shortest decimal text
// that reads back to exactly the stored number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::engine::btrieve {

// The value of a 4- or 8-byte MBF number as a double (8-byte values lose
// their last 3 mantissa bits; use mbfText for those).
double mbfToDouble(const std::uint8_t* p, std::size_t size);

// An 8-byte MBF number as the shortest decimal that identifies it among all
// 8-byte MBF numbers (written positionally, or as 1.5e-07 when its decimal
// exponent is below -6 or above 20, as the engine writes doubles): "0.1",
// "-5", "3.14159265358979324". Appends to `out`.
void appendMbfText(const std::uint8_t* p, std::string& out);

} // namespace orvane::engine::btrieve
