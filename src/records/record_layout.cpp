// The record window's sizing rules.
#include "records/record_layout.h"

#include "engine/value.h"

namespace orvane::records::layout {

namespace type = engine::type;

ValueControl valueControlFor(int typeCode)
{
    if (typeCode == type::Boolean) return ValueControl::CheckBox;
    if (typeCode == type::Binary) return ValueControl::PictureBox;
    return ValueControl::TextBox;
}

int fieldControlWidth(int typeCode)
{
    switch (typeCode) {
    case type::Boolean: return 850;
    case type::Byte: return 650;
    case type::Integer: return 900;
    case type::Long: return 1100;
    case type::Currency: return 1800;
    case type::Single: return 1800;
    case type::Double: return 2200;
    case type::DateTime: return 2000;
    default: return 3250;  // Text, Memo, Binary, the reserved 9 and unknown codes
    }
}

int snappedHeight(int h, int chrome)
{
    const int rows = h - chrome;
    if (truncMod(rows, kRowHeight) == 0) return h;
    return truncDiv(rows, kRowHeight) * kRowHeight + chrome;
}

int scrolledTop(int value, int origin)
{
    const int d = value - origin;
    if (truncMod(d, kRowHeight) == 0) return value;
    return truncDiv(d, kRowHeight) * kRowHeight + origin;
}

} // namespace orvane::records::layout
