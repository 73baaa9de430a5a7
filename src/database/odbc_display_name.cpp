// ODBC display names. Connect strings are "KEY=value;KEY=value"; a value in
// braces ({...}) may itself hold ';', so entries are split with that in mind.
#include "database/odbc_display_name.h"

#include <QStringList>

namespace orvane::database {

namespace {
const QString kDatabaseKey = QStringLiteral("DATABASE=");

// The entries of a connect string, each with its ';' removed; a trailing ';'
// gives a last empty entry, so joining with ';' restores the text.
QStringList splitEntries(const QString& text)
{
    QStringList entries;
    QString entry;
    bool inBraces = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(';') && !inBraces) {
            entries << entry;
            entry.clear();
            continue;
        }
        if (c == QLatin1Char('{') && entry.endsWith(QLatin1Char('='))) inBraces = true;
        else if (c == QLatin1Char('}')) inBraces = false;
        entry += c;
    }
    entries << entry;
    return entries;
}

bool isCredential(const QString& entry)
{
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    if (equals < 0) return false;
    const QString key = entry.left(equals).trimmed();
    return key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
           key.compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) == 0;
}
} // namespace

QString odbcDatabaseName(const QString& connectString)
{
    const qsizetype at = connectString.indexOf(kDatabaseKey, 0, Qt::CaseSensitive);
    if (at < 0) return QStringLiteral("ODBC");
    return connectString.mid(at + kDatabaseKey.size());
}

QString withoutCredentials(const QString& name)
{
    QStringList kept;
    for (const QString& entry : splitEntries(name))
        if (!isCredential(entry)) kept << entry;
    return kept.join(QLatin1Char(';'));
}

} // namespace orvane::database
