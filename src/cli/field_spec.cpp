// Type names and the FIELD argument.
#include "cli/field_spec.h"

#include <array>
#include <charconv>
#include <vector>

#include "cli/arguments.h"
#include "engine/error.h"
#include "engine/names.h"
#include "engine/value.h"

namespace orvane::cli {
namespace {

namespace type = engine::type;

struct TypeWord {
    std::string_view word;  // upper case, without spaces, '/', '-' or '_'
    int code;
};

constexpr std::array typeWords{
    TypeWord{"BOOLEAN", type::Boolean}, TypeWord{"BOOL", type::Boolean},   TypeWord{"YESNO", type::Boolean},
    TypeWord{"BYTE", type::Byte},       TypeWord{"INTEGER", type::Integer}, TypeWord{"INT", type::Integer},
    TypeWord{"SHORT", type::Integer},   TypeWord{"LONGINTEGER", type::Long}, TypeWord{"LONG", type::Long},
    TypeWord{"LONGINT", type::Long},    TypeWord{"CURRENCY", type::Currency}, TypeWord{"MONEY", type::Currency},
    TypeWord{"SINGLE", type::Single},   TypeWord{"FLOAT", type::Single},    TypeWord{"DOUBLE", type::Double},
    TypeWord{"DATETIME", type::DateTime}, TypeWord{"DATE", type::DateTime}, TypeWord{"TEXT", type::Text},
    TypeWord{"BINARY", type::Binary},   TypeWord{"MEMO", type::Memo},       TypeWord{"LARGENUMBER", type::BigInt},
    TypeWord{"BIGINT", type::BigInt},   TypeWord{"DECIMAL", type::Decimal}, TypeWord{"NUMERIC", type::Decimal},
};

bool allDigits(std::string_view s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The type code for a text, or 0 when it names no type.
int typeCodeOf(std::string_view text)
{
    if (allDigits(text)) {
        int code = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), code);
        if (r.ec == std::errc() && type::valid(code) && code != type::FixedBinary) return code;
        return 0;
    }
    std::string word;
    for (char c : engine::upperAscii(text))
        if (c != ' ' && c != '/' && c != '-' && c != '_') word += c;
    for (const auto& t : typeWords)
        if (t.word == word) return t.code;
    return 0;
}

std::vector<std::string_view> splitColons(std::string_view s)
{
    std::vector<std::string_view> parts;
    while (true) {
        auto colon = s.find(':');
        parts.push_back(s.substr(0, colon));
        if (colon == std::string_view::npos) break;
        s.remove_prefix(colon + 1);
    }
    return parts;
}

} // namespace

int parseTypeName(std::string_view text)
{
    int code = typeCodeOf(text);
    if (code == 0)
        engine::fail(engine::ErrorCode::InvalidFieldType,
                     "Unknown field type " + engine::quote(text) +
                         "; use Boolean, Byte, Integer, Long Integer, Currency, Single, Double, Date/Time, Text, "
                         "Binary, Memo, Large Number, Decimal or a type code.");
    return code;
}

std::string_view typeDisplayName(int code) { return type::name(code); }

int sizeForType(int code, int textSize)
{
    if (code == type::Decimal) return type::defaultDecimalPrecision;
    return code == type::Text ? textSize : type::fixedSize(code);
}

engine::FieldDef parseFieldSpec(std::string_view text)
{
    auto parts = splitColons(text);
    const std::string form = " Write a field as name:type[:size][:counter], for example Name:Text:50.";
    if (parts.size() < 2) usageError("The field " + engine::quote(text) + " has no type." + form);

    bool counter = false;
    if (parts.size() >= 3 && engine::sameName(parts.back(), "counter")) {
        counter = true;
        parts.pop_back();
    }
    std::string_view sizeText;
    if (parts.size() >= 3 && allDigits(parts.back()) && typeCodeOf(parts[parts.size() - 2]) != 0) {
        sizeText = parts.back();
        parts.pop_back();
    }
    engine::FieldDef f;
    f.type = parseTypeName(parts.back());
    parts.pop_back();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) f.name += ':';
        f.name += parts[i];
    }
    if (f.name.empty()) usageError("The field " + engine::quote(text) + " has no name." + form);

    int size = defaultTextSize;
    if (!sizeText.empty()) {
        auto r = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
        if (r.ec != std::errc()) size = -1;
        if (f.type == type::Text && (size < 1 || size > engine::maxTextSize))
            engine::fail(engine::ErrorCode::InvalidSize, "The size of the Text field " + engine::quote(f.name) +
                                                             " must be between 1 and 255.");
        if (f.type != type::Text && size != sizeForType(f.type, 0))
            usageError("The field " + engine::quote(f.name) + " is not a Text field; only Text fields take a size.");
    }
    f.size = sizeForType(f.type, size);
    f.attributes = counter ? engine::attr::Counter : 0;
    return f;
}

} // namespace orvane::cli
