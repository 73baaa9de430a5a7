// Stand-in until the record window is built: no record window opens.
#include "records/record_window.h"

void OpenRecordWindow(const QString& /*table*/) {}
