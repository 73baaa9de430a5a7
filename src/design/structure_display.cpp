// Grid preparation and the fills of the fields and index grids.
#include "design/structure_display.h"

#include <array>

#include "database/program_state.h"
#include "design/field_types.h"
#include "design/table_form.h"
#include "engine/error.h"
#include "platform/grid.h"

namespace orvane::design {

namespace {

// Column 0 is the fixed column, narrowed to one twip so it is practically
// invisible; nothing is written into it.
constexpr std::array<int, 4> kFieldWidths = {1, 3000, 2000, 2000};
constexpr std::array<int, 5> kIndexWidths = {1, 2000, 3000, 2000, 2000};
const std::array<QString, 4> kFieldHeaders = {QString(), QStringLiteral("Field Name"), QStringLiteral("Field Type"),
                                              QStringLiteral("Field Size")};
const std::array<QString, 5> kIndexHeaders = {QString(), QStringLiteral("Index Name"), QStringLiteral("Index Fields"),
                                              QStringLiteral("Unique?"), QStringLiteral("Primary?")};
constexpr int kMinimumFieldRows = 11;  // the header and ten rows

class OpenDatabaseStructure : public StructureSource {
public:
    std::vector<engine::FieldDef> fields(const std::string& table) override { return db().fields(table); }
    void refreshIndexes(const std::string& table) override
    {
        db().refreshTables();
        db().refreshIndexes(table);
    }
    std::vector<engine::IndexDef> indexes(const std::string& table) override { return db().indexes(table); }

private:
    static engine::Database& db() { return database::programState().openDb(); }
};

template <std::size_t N>
void prepare(platform::Grid& grid, const std::array<int, N>& widths, const std::array<QString, N>& headers)
{
    grid.setCols(static_cast<int>(N));
    for (std::size_t c = 0; c < N; ++c) {
        grid.setColWidth(static_cast<int>(c), widths[c]);
        if (c > 0) grid.setTextAt(0, static_cast<int>(c), headers[c]);
    }
}

// Writes through the current cell, as the fill leaves it on the last cell.
void writeCell(platform::Grid& grid, int col, const QString& text)
{
    grid.setCol(col);
    grid.setText(text);
}

void report(database::EngineFailure* out, const database::EngineFailure& failure)
{
    if (out) *out = failure;
}

} // namespace

StructureSource& openDatabaseStructure()
{
    static OpenDatabaseStructure source;
    return source;
}

void PrepareGrids(TableForm& window)
{
    prepare(*window.grid1(), kFieldWidths, kFieldHeaders);
    prepare(*window.grid2(), kIndexWidths, kIndexHeaders);
}

bool FillFieldGrid(TableForm& window, const QString& table, database::EngineFailure* failure, StructureSource& source)
{
    std::vector<engine::FieldDef> fields;
    if (auto f = database::tryEngine([&] { fields = source.fields(table.toStdString()); })) {
        report(failure, *f);
        return false;
    }
    platform::Grid& grid = *window.grid1();
    grid.clearCells();
    // Always at least one empty row below the last field.
    const int needed = static_cast<int>(fields.size()) + 1;
    grid.setRows(needed > kMinimumFieldRows - 1 ? needed + 1 : kMinimumFieldRows);
    int row = 1;
    for (const engine::FieldDef& field : fields) {
        grid.setRow(row);
        writeCell(grid, 1, QString::fromStdString(field.name));
        writeCell(grid, 2, FieldTypeName(field.type, field.attributes));
        writeCell(grid, 3, FieldSizeText(field.type, field.size));
        ++row;
    }
    return true;
}

bool FillIndexGrid(TableForm& window, const QString& table, database::EngineFailure* failure, StructureSource& source)
{
    const std::string name = table.toStdString();
    // A failed refresh leaves the definitions as last read; the list below
    // says whether the table can be read at all.
    (void)database::tryEngine([&] { source.refreshIndexes(name); });
    std::vector<engine::IndexDef> indexes;
    if (auto f = database::tryEngine([&] { indexes = source.indexes(name); })) {
        report(failure, *f);
        return false;
    }
    platform::Grid& grid = *window.grid2();
    const int count = static_cast<int>(indexes.size());
    grid.setRows(count + 1);
    if (count == 0) {
        // No text of an earlier fill may remain in the one empty row.
        grid.setRows(2);
        grid.setRow(1);
        for (int c = 1; c <= 4; ++c) writeCell(grid, c, {});
    }
    for (int i = 0; i < count; ++i) {
        const engine::IndexDef& index = indexes[static_cast<std::size_t>(i)];
        grid.setRow(i + 1);
        writeCell(grid, 1, QString::fromStdString(index.name));
        writeCell(grid, 2, index.unreadable ? QStringLiteral("(damaged: cannot be read)")
                                            : QString::fromStdString(index.fieldText()));
        writeCell(grid, 3, index.unique ? QStringLiteral("Unique") : QStringLiteral("Duplicates OK"));
        writeCell(grid, 4, index.primary ? QStringLiteral("Primary") : QStringLiteral("Not Primary"));
    }
    return true;
}

} // namespace orvane::design
