// The structure display: preparing a design window's two grids and filling
// them from a table's field catalogue and index list.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "database/engine_call.h"
#include "engine/schema.h"

namespace orvane::design {

class TableForm;

// Where the structure display reads a table's structure. The program reads
// the open database (openDatabaseStructure); tests can stand in an engine
// answer no real table gives (type codes 9, 0 or 13, for instance).
class StructureSource {
public:
    virtual ~StructureSource() = default;
    virtual std::vector<engine::FieldDef> fields(const std::string& table) = 0;
    // Re-reads the table definitions and the table's index list.
    virtual void refreshIndexes(const std::string& table) = 0;
    virtual std::vector<engine::IndexDef> indexes(const std::string& table) = 0;
};

// CurrentDb; with no database open every call fails with DatabaseClosed.
StructureSource& openDatabaseStructure();

// Column widths (twips) and header texts of both grids.
void PrepareGrids(TableForm& window);

// Fill the fields grid / the index grid of `window` from `table`. False when
// the engine cannot give the field catalogue (or the table's index list);
// the grid is then left as it was and `failure`, when given, says why. No
// message is shown: the caller reports. The current cell is left on the
// last cell written.
bool FillFieldGrid(TableForm& window, const QString& table, database::EngineFailure* failure = nullptr,
                   StructureSource& source = openDatabaseStructure());
bool FillIndexGrid(TableForm& window, const QString& table, database::EngineFailure* failure = nullptr,
                   StructureSource& source = openDatabaseStructure());

// Prefix of the message for a table whose structure cannot be read.
inline const QString kCouldNotOpenTable = QStringLiteral("Could Not Open Table:");

} // namespace orvane::design
