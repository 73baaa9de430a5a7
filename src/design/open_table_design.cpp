// OpenTableDesign: a new design window for an existing table, filled from
// the engine before it is shown, so that a table that cannot be read never
// leaves a half-filled window behind.
#include "design/structure_display.h"
#include "design/table_design.h"
#include "design/table_form.h"

bool OpenTableDesign(const QString& table)
{
    using namespace orvane;
    using namespace orvane::design;
    auto* window = new TableForm();
    window->setExistingTable(table);
    PrepareGrids(*window);
    database::EngineFailure failure;
    if (!FillFieldGrid(*window, table, &failure) || !FillIndexGrid(*window, table, &failure)) {
        database::showEngineFailure(kCouldNotOpenTable, failure);
        window->unload();
        return false;
    }
    window->showAsChild();
    return true;
}
