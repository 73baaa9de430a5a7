// The field type table of the structure display: the name shown for each
// type code, the size shown in the fields grid, and the size a new field of
// each type is given. Also the number a size text stands for.
#pragma once

#include <QString>
#include <optional>

namespace orvane::design {

// "Boolean" ... "Memo", "<Reserved>" for 9; empty for any other code.
QString FieldTypeName(int code);
// The name a field of the structure shows: its type's, or "Attachment" and
// "Multi-valued" for the complex fields of Access files.
QString FieldTypeName(int code, int attributes);

// The size for a Text field (code 10), otherwise empty.
QString FieldSizeText(int code, int size);

// The size a new field of `code` gets: the type's own for the fixed types,
// 0 for Binary and Memo, the entered size for Text; nothing for 9 and any
// other code (the add-field dialog never offers them).
std::optional<int> FieldSizeForType(int code, int enteredSize);

// The number a text begins with, leading blanks skipped: "12abc" is 12,
// " 7" is 7, "2.5" is 2.5; 0 when it begins with no number.
double LeadingNumber(const QString& text);

// The size a Text field's size text stands for: the whole part of its
// leading number, held at the int range.
int SizeFromText(const QString& text);

} // namespace orvane::design
