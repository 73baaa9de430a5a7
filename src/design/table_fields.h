// Building a new field from the add-field dialog's results, and appending
// it to an existing table (AddFieldToTable).
#pragma once

#include <QString>

#include "engine/schema.h"

namespace orvane::design {

// The field the dialog describes: its size from FieldSizeForType (a Text
// field's size text counts by its leading number, so "12abc" is 12), and
// the counter attribute when the type is Long Integer and `counter` is 1.
engine::FieldDef NewField(const QString& name, int type, const QString& sizeText, int counter);

// Refreshes the table definitions and the table's fields, then appends the
// field. Failures are reported here ("Error During Refresh Attempt:" or
// "Error During Add Field Attempt:" and the engine's text); false then.
bool AddFieldToTable(const QString& table, const QString& name, int type, const QString& sizeText, int counter);

} // namespace orvane::design
