// The table design window's entry points: a new table's design, and the
// design of an existing table.
#pragma once

#include <QString>

void NewTableDesign();
bool OpenTableDesign(const QString& table);
