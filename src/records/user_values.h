// Values as the user types and reads them in the record window: numbers and
// dates in the user's own forms (QLocale) as well as the engine's text forms,
// Currency shown with its decimals, and a refusal that names the accepted
// forms.
#pragma once

#include <QLocale>
#include <QString>

#include "engine/value.h"

namespace orvane::records {

// The text a text box shows for a stored value of a field type code: the
// engine's text form, Currency with at least two decimals ("12.50").
QString displayText(const engine::Value& v, int typeCode);

// The typed text in the engine's text form for a field type code: as typed
// when the engine reads it (its own forms come first, so "1.5" is one and a
// half in every locale), else a number or a date and time in `locale`'s
// forms ("12,50", "1.234,5", "31.12.24" in German). Other types as typed.
// Throws Error(TypeConversion) naming the field and the accepted forms when
// neither reads it.
QString engineFormOf(const QString& typed, int typeCode, const QString& fieldName, const QLocale& locale = QLocale());

// The forms a field of this type accepts, with examples, for messages.
QString acceptedForms(int typeCode, const QLocale& locale = QLocale());

} // namespace orvane::records
