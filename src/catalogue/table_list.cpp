// The table list's filling: the catalogue is re-read first, so tables
// created or deleted since the last filling are seen.
#include "catalogue/table_list.h"

#include <QListWidget>

#include "catalogue/db_form.h"
#include "database/program_state.h"
#include "engine/driver_description.h"

namespace orvane::catalogue {

namespace {
const QString kSystemPrefix = QStringLiteral("MSYS");
} // namespace

bool isListedTable(const QString& name)
{
    return name.left(kSystemPrefix.size()).toUpper() != kSystemPrefix;
}

void RefreshTableList()
{
    database::ProgramState& state = database::programState();
    auto* window = qobject_cast<DbForm*>(state.databaseWindow.data());
    if (!window) return;
    QListWidget* list = window->list1();
    list->clear();
    if (!state.currentDb) return;
    state.currentDb->refreshTables();
    // A data source names the server's own tables and schemas too, marked
    // as system tables: its list shows the user's tables.
    const auto& formats = state.currentDb->description().formats;
    const bool dataSource = !formats.empty() && formats.front().location == engine::Location::DataSource;
    for (const engine::TableInfo& table : state.currentDb->tables()) {
        const QString name = QString::fromStdString(table.name);
        if (isListedTable(name) && !(dataSource && table.system)) list->addItem(name);
    }
    if (list->count() > 0) list->setCurrentRow(0);
}

} // namespace orvane::catalogue
