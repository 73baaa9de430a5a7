// Creating a table: a new table is stored only together with its first
// field. NewTableDesign (table_design.h) opens the empty design window;
// the window's first field then calls CreateTableWithField.
#pragma once

#include <QString>

namespace orvane::design {

// Stores the table `table` with the one field the dialog described and
// refreshes the database window's table list. On failure shows "Error
// During Attempt to Create Table:" and the engine's text, and returns false.
bool CreateTableWithField(const QString& table, const QString& name, int type, const QString& sizeText, int counter);

} // namespace orvane::design
