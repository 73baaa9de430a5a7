// The type columns of the structure display, from the engine's type table.
#include "design/field_types.h"

#include <QRegularExpression>
#include <climits>
#include <cmath>

#include "engine/value.h"

namespace orvane::design {

namespace {
// A sign, digits with an optional fraction, or a fraction alone.
const QRegularExpression kLeadingNumber(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)"));
} // namespace

QString FieldTypeName(int code)
{
    if (!engine::type::valid(code)) return {};
    const std::string_view name = engine::type::name(code);
    // A string_view need not end in a zero byte, so the length is passed along.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString FieldTypeName(int code, int attributes)
{
    if (!engine::type::valid(code)) return {};
    const std::string_view name = engine::type::shownName(code, attributes);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Other types show an empty cell even where the engine has a fixed size for them.
QString FieldSizeText(int code, int size)
{
    return code == engine::type::Text ? QString::number(size) : QString();
}

// An empty result means the code has no size to give, which differs from the valid size 0. A Text
// size is returned unchecked; its range is tested in FieldForm::accept().
std::optional<int> FieldSizeForType(int code, int enteredSize)
{
    if (code == engine::type::Text) return enteredSize;
    if (!engine::type::valid(code) || code == engine::type::FixedBinary) return std::nullopt;
    if (code == engine::type::Decimal) return engine::type::defaultDecimalPrecision;  // scale 0
    return engine::type::fixedSize(code);  // 0 for Binary and Memo
}

// Reads no exponent, so "1e5" gives 1, and skips only spaces, not tabs. A sign counts: "-3" gives
// -3.
double LeadingNumber(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == QLatin1Char(' ')) ++start;
    const QRegularExpressionMatch m = kLeadingNumber.match(QStringView(text).mid(start));
    if (!m.hasMatch()) return 0;
    bool ok = false;
    const double value = m.captured(0).toDouble(&ok);
    // Digits too many for a double fail to convert and give 0.
    return ok ? value : 0;
}

int SizeFromText(const QString& text)
{
    const double value = std::trunc(LeadingNumber(text));
    // The limits are tested before the cast, because converting a double outside the int range is
    // undefined. "3000000000" gives INT_MAX, and "-2.5" is cut towards zero to -2.
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

} // namespace orvane::design
