// Values in the user's own forms (user_values.h).
#include "records/user_values.h"

#include <QDateTime>

#include "engine/error.h"
#include "engine/value_text.h"

namespace orvane::records {
namespace {

namespace type = engine::type;

bool wholeNumberType(int t) { return t == type::Byte || t == type::Integer || t == type::Long || t == type::BigInt; }
bool numberType(int t)
{
    return wholeNumberType(t) || t == type::Currency || t == type::Single || t == type::Double || t == type::Decimal;
}

// Whether the engine reads `text` for the type; a number out of range is
// the engine's own refusal and passes on.
bool engineReads(const QString& text, int typeCode)
{
    try {
        engine::parseText(text.toStdString(), typeCode);
        return true;
    } catch (const engine::Error& e) {
        if (e.code() != engine::ErrorCode::TypeConversion) throw;
        return false;
    }
}

// A number in the locale's form, as the engine's ("1.234,5" -> "1234.5").
QString localNumber(const QString& text, int typeCode, const QLocale& locale)
{
    bool ok = false;
    if (wholeNumberType(typeCode)) {
        const qlonglong n = locale.toLongLong(text, &ok);
        return ok ? QString::number(n) : QString();
    }
    locale.toDouble(text, &ok);  // checks the form, group separators included
    if (!ok) return {};
    // Rewritten as text rather than through a double, so that Currency
    // keeps every decimal exactly.
    QString out = text;
    out.remove(locale.groupSeparator());
    out.replace(locale.decimalPoint(), QStringLiteral("."));
    out.replace(locale.negativeSign(), QStringLiteral("-"));
    out.replace(locale.exponential(), QStringLiteral("E"), Qt::CaseInsensitive);
    return out;
}

// A date, or a date and time, in the locale's short forms, four-digit years
// tried first; a two-digit year means 2000 to 2029 for 00 to 29, as in
// find conditions.
QString localDateTime(const QString& text, const QLocale& locale)
{
    for (const QString& format : {locale.dateTimeFormat(QLocale::ShortFormat), locale.dateFormat(QLocale::ShortFormat)}) {
        QString longYear = format;
        if (!longYear.contains(QStringLiteral("yyyy"))) longYear.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
        for (const QString& f : {longYear, format}) {
            QDateTime dt = locale.toDateTime(text, f);
            if (!dt.isValid()) continue;
            if (f != longYear && dt.date().year() < 1930) dt = dt.addYears(100);
            const bool midnight = dt.time() == QTime(0, 0);
            return dt.toString(midnight ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
    }
    return {};
}

} // namespace

QString displayText(const engine::Value& v, int typeCode)
{
    QString text = QString::fromStdString(engine::toText(v));
    if (typeCode == type::Currency && !text.isEmpty()) {
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        if (point < 0) text += QStringLiteral(".00");
        else if (text.size() - point == 2) text += QLatin1Char('0');
    }
    return text;
}

QString engineFormOf(const QString& typed, int typeCode, const QString& fieldName, const QLocale& locale)
{
    const bool number = numberType(typeCode), date = typeCode == type::DateTime;
    if ((!number && !date) || typed.isEmpty() || engineReads(typed, typeCode)) return typed;
    const QString trimmed = typed.trimmed();
    const QString local = number ? localNumber(trimmed, typeCode, locale) : localDateTime(trimmed, locale);
    if (!local.isEmpty() && engineReads(local, typeCode)) return local;
    const QString what = date ? QStringLiteral("a date") : QStringLiteral("a number");
    engine::fail(engine::ErrorCode::TypeConversion,
                 ("The value " + engine::quote(typed.toStdString()) + " is not " + what.toStdString() +
                  " for the field " + engine::quote(fieldName.toStdString()) + ". " +
                  acceptedForms(typeCode, locale).toStdString()));
}

QString acceptedForms(int typeCode, const QLocale& locale)
{
    if (typeCode == type::DateTime) {
        const QDateTime sample(QDate(2024, 12, 31), QTime(14, 30));
        return QStringLiteral("Enter a date such as 2024-12-31 or 2024-12-31 14:30:00, or in your own form %1 or %2.")
            .arg(locale.toString(sample.date(), QLocale::ShortFormat), locale.toString(sample, QLocale::ShortFormat));
    }
    if (wholeNumberType(typeCode))
        return QStringLiteral("Enter a whole number such as 1234 or, in your own form, %1.").arg(locale.toString(1234));
    return QStringLiteral("Enter a number such as 1234.5 or, in your own form, %1.")
        .arg(locale.toString(1234.5, 'f', 2));
}

} // namespace orvane::records
