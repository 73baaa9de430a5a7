// The record window's entry point: a new record window on a table.
#pragma once

#include <QString>

void OpenRecordWindow(const QString& table);
