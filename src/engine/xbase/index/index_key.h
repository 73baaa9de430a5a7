// A key of an xBase index as the key expression yields it, before an index
// file encodes it in its own way (padded text, doubles, BCD, Julian days or
// date text). Every index format reads its stored keys back into this form.
#pragma once

#include <cstdint>
#include <string>

namespace orvane::engine::xbase::index {

enum class KeyType : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };

struct Key {
    KeyType type = KeyType::Character;
    // Character: the bytes in the table's code page, padded with blanks to
    // the tag's key length. Numeric: the value as decimal text without
    // blanks ("-12.50"), so that BCD and text encodings keep every digit.
    // Date: the date as DTOS() gives it ("19991231", blanks for no date).
    // Logical: "T" or "F".
    std::string text;
    // Numeric: the value. Date: the Julian day number (0 for no date).
    double number = 0;
    bool blank = false;  // a blank numeric or date field

    friend bool operator==(const Key&, const Key&) = default;
};

} // namespace orvane::engine::xbase::index
