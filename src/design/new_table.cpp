// NewTableDesign and CreateTableWithField: a new table's name is checked by
// creating and at once deleting a probe table of that name; the real table
// is created with the first field the user adds.
#include "design/new_table.h"

#include "database/engine_call.h"
#include "database/program_state.h"
#include "design/structure_display.h"
#include "design/table_design.h"
#include "design/table_fields.h"
#include "design/table_form.h"
#include "engine/error.h"
#include "engine/value.h"
#include "platform/database_window.h"
#include "platform/grid.h"
#include "platform/ui_service.h"

namespace orvane::design {

namespace {
namespace MsgType = platform::MsgType;

engine::Database& currentDb() { return database::programState().openDb(); }

// The probe: a table with one Boolean field "blank" (given size 12; the
// engine keeps a Boolean's own size).
std::vector<engine::FieldDef> probeFields()
{
    engine::FieldDef blank;
    blank.name = "blank";
    blank.type = engine::type::Boolean;
    blank.size = 12;
    return {blank};
}

// A database whose format has no Boolean fields (Paradox 3.x) refuses that
// probe for its type, not its name; the name is then tried with a field
// every format stores.
std::vector<engine::FieldDef> textProbeFields()
{
    engine::FieldDef blank;
    blank.name = "blank";
    blank.type = engine::type::Text;
    blank.size = 1;
    return {blank};
}
} // namespace

bool CreateTableWithField(const QString& table, const QString& name, int type, const QString& sizeText, int counter)
{
    const std::vector<engine::FieldDef> fields = {NewField(name, type, sizeText, counter)};
    if (auto failure = database::tryEngine([&] { currentDb().createTable(table.toStdString(), fields); })) {
        database::showEngineFailure(QStringLiteral("Error During Attempt to Create Table:"), *failure);
        return false;
    }
    // The table exists now; a list that cannot be re-read changes nothing.
    if (const auto& refresh = platform::databaseWindow().refreshTableList) (void)database::tryEngine(refresh);
    return true;
}

} // namespace orvane::design

void NewTableDesign()
{
    using namespace orvane;
    using namespace orvane::design;
    const QString name = platform::ui().inputBox(QStringLiteral("Table Name:"), QStringLiteral("Create New Table"));
    if (name.isEmpty()) return;

    const std::string stored = name.toStdString();
    auto failure = database::tryEngine([&] { currentDb().createTable(stored, probeFields()); });
    if (failure && failure->number == static_cast<int>(engine::ErrorCode::InvalidFieldType))
        failure = database::tryEngine([&] { currentDb().createTable(stored, textProbeFields()); });
    if (failure) {
        if (failure->number == static_cast<int>(engine::ErrorCode::TableExists)) {
            platform::ui().messageBox(QStringLiteral("A table already exists with the name ") + QLatin1Char('"') +
                                          name + QStringLiteral("\"."),
                                      MsgType::OkCancel | MsgType::Question);
        } else {
            // Any other refusal (a name the engine does not accept, a
            // read-only database) is told as it is.
            database::showEngineFailure(QStringLiteral("Could Not Create Table:"), *failure);
        }
        return;
    }
    // A probe that cannot be deleted makes the first field's create fail,
    // which is reported then.
    (void)database::tryEngine([&] { currentDb().deleteTable(stored); });

    auto* window = new TableForm();
    window->setNewTable(name);
    PrepareGrids(*window);
    window->grid1()->setRows(11);
    window->grid2()->setRows(10);
    window->showAsChild();
}
