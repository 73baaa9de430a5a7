// The type code table of the structure display.
#include "design/field_types.h"

#include <array>
#include <QRegularExpression>
#include <climits>
#include <cmath>

#include "engine/value.h"

namespace orvane::design {

namespace {
struct TypeRow {
    const char* name;
    std::optional<int> newFieldSize;
};

// Indexed by type code - 1; the codes that name no type have no row name.
const std::array<TypeRow, 20> kTypes = {{
    {"Boolean", 1},
    {"Byte", 1},
    {"Integer", 2},
    {"Long Integer", 4},
    {"Currency", 8},
    {"Single", 4},
    {"Double", 8},
    {"Date/Time", 8},
    {"<Reserved>", std::nullopt},
    {"Text", std::nullopt},  // the entered size, see FieldSizeForType
    {"Binary", 0},
    {"Memo", 0},
    {"", std::nullopt},
    {"", std::nullopt},
    {"", std::nullopt},
    {"Large Number", 8},
    {"", std::nullopt},
    {"", std::nullopt},
    {"", std::nullopt},
    {"Decimal", 18},  // the precision; the scale of a new Decimal field is 0
}};

// A sign, digits with an optional fraction, or a fraction alone.
const QRegularExpression kLeadingNumber(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)"));
} // namespace

QString FieldTypeName(int code)
{
    if (!engine::type::valid(code)) return {};
    return QString::fromLatin1(kTypes[static_cast<std::size_t>(code - 1)].name);
}

QString FieldSizeText(int code, int size)
{
    return code == engine::type::Text ? QString::number(size) : QString();
}

std::optional<int> FieldSizeForType(int code, int enteredSize)
{
    if (code == engine::type::Text) return enteredSize;
    if (!engine::type::valid(code)) return std::nullopt;
    return kTypes[static_cast<std::size_t>(code - 1)].newFieldSize;
}

double LeadingNumber(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == QLatin1Char(' ')) ++start;
    const QRegularExpressionMatch m = kLeadingNumber.match(QStringView(text).mid(start));
    if (!m.hasMatch()) return 0;
    bool ok = false;
    const double value = m.captured(0).toDouble(&ok);
    return ok ? value : 0;
}

int SizeFromText(const QString& text)
{
    const double value = std::trunc(LeadingNumber(text));
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

} // namespace orvane::design
