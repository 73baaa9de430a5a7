// The key expression and FOR condition of an index tag, compiled against the
// table's fields and evaluated over a record's stored bytes into the key the
// index files hold. The subset is the one dBase and FoxPro tables use in
// practice: fields (NAME, FIELD->NAME, ALIAS->NAME), + and - on text and
// numbers, UPPER, LOWER, DTOS, STR, SUBSTR, LEFT, RIGHT, TRIM, RTRIM, LTRIM,
// ALLTRIM, IIF, DTOC(d,1), VAL, DELETED, comparisons, .AND., .OR., .NOT. and literals.
// Anything else cannot be evaluated exactly, and says so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/xbase/dbf_format.h"
#include "engine/xbase/index/index_key.h"

namespace orvane::engine::xbase::index {

struct ExprNode;

// What a compiled expression yields.
struct ExprShape {
    KeyType type = KeyType::Character;
    int length = 0;    // character: the longest text it yields; numeric: 8
    int decimals = 0;  // numeric: digits after the point in its text
};

class KeyExpression {
public:
    // Compiles `text` against `fields` (the table's descriptors, offsets into
    // the record with the deletion flag at 0). `alias` is the table's name,
    // accepted as ALIAS->FIELD. Throws Error(NotYetSupported) with the reason
    // when the expression is outside the subset or names no such field.
    KeyExpression(const std::string& text, const std::vector<FieldDescriptor>& fields, const std::string& alias);
    ~KeyExpression();
    KeyExpression(KeyExpression&&) noexcept;
    KeyExpression& operator=(KeyExpression&&) noexcept;

    const std::string& text() const { return text_; }
    const ExprShape& shape() const { return shape_; }
    // The fields the expression reads (indexes into the descriptors).
    const std::vector<int>& fieldsUsed() const { return fieldsUsed_; }

    // The key of a record (`record` holds the whole stored record). Character
    // keys are padded with blanks or cut to `keyLength` (0: the shape's).
    Key evaluate(const std::uint8_t* record, int keyLength = 0) const;
    // A logical expression (a FOR condition) over a record.
    bool test(const std::uint8_t* record) const;

private:
    std::string text_;
    std::unique_ptr<ExprNode> root_;
    ExprShape shape_;
    std::vector<int> fieldsUsed_;
};

// A numeric key's decimal text ("-12.50") for `value` with `decimals` digits.
std::string numberText(double value, int decimals);

} // namespace orvane::engine::xbase::index
