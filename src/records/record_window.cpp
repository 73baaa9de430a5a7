// Opening a record window: the database window's Open, after it has written
// the table's name into the main window's TableName.
#include "records/record_window.h"

#include "records/data_form.h"

void OpenRecordWindow(const QString& table)
{
    auto* form = new orvane::records::DataForm();
    form->load(table);  // a window that fails to load has told the user and closed itself
}
