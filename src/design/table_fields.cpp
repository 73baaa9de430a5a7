// Adding a field to an existing table.
#include "design/table_fields.h"

#include "database/engine_call.h"
#include "database/program_state.h"
#include "design/field_types.h"
#include "engine/error.h"
#include "engine/value.h"

namespace orvane::design {

// Builds the definition used both for adding a field and for creating a table with its first one.
// For Text, "50.9" becomes 50; for Long the size text is ignored and the type's own size is used.
engine::FieldDef NewField(const QString& name, int type, const QString& sizeText, int counter)
{
    engine::FieldDef field;
    field.name = name.toStdString();
    field.type = type;
    // Codes without a size never come from the dialog; the engine refuses
    // them with its own message.
    field.size = FieldSizeForType(type, SizeFromText(sizeText)).value_or(0);
    if (type == engine::type::Long && counter == 1) field.attributes = engine::attr::Counter;
    return field;
}

// The addition comes last, so a failed refresh ends the call before the table is changed. Each
// failure is shown here, and the caller only gets false.
bool AddFieldToTable(const QString& table, const QString& name, int type, const QString& sizeText, int counter)
{
    const engine::FieldDef field = NewField(name, type, sizeText, counter);
    const std::string tableName = table.toStdString();
    database::ProgramState& state = database::programState();
    const QString refreshFailed = QStringLiteral("Error During Refresh Attempt:");
    // openDb() is called inside the lambda, so its own failure, such as no open database, is also
    // caught and reported by tryEngine().
    if (auto failure = database::tryEngine([&] { state.openDb().refreshTables(); })) {
        database::showEngineFailure(refreshFailed, *failure);
        return false;
    }
    if (auto failure = database::tryEngine([&] { state.openDb().refreshFields(tableName); })) {
        database::showEngineFailure(refreshFailed, *failure);
        return false;
    }
    if (auto failure = database::tryEngine([&] { state.openDb().addField(tableName, field); })) {
        database::showEngineFailure(QStringLiteral("Error During Add Field Attempt:"), *failure);
        return false;
    }
    return true;
}

} // namespace orvane::design
