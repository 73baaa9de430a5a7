// The open database's change rights (change_rights.h).
#include "database/change_rights.h"

#include <QStringList>

#include "engine/database.h"
#include "engine/driver_description.h"
#include "engine/rowset.h"

namespace orvane::database {

ChangeRights changeRightsOf(const engine::Database& db)
{
    const engine::Capabilities& can = db.description().can;
    ChangeRights r;
    const bool writable = can.write && !db.readOnly();
    r.createTables = writable && can.createTables;
    r.deleteTables = writable;
    r.addFields = writable && can.addFields;
    r.addIndexes = writable && can.addIndexes;
    r.deleteIndexes = writable;
    r.changeRecords = writable;
    if (!writable) {
        r.reason = QString::fromStdString(db.readOnlyReason());
        if (r.reason.isEmpty())
            r.reason = can.write ? QStringLiteral("The database is open read-only.")
                                 : QStringLiteral("Databases of this kind are read but never changed.");
    } else if (!r.createTables || !r.addFields || !r.addIndexes) {
        QStringList cannot;
        if (!r.createTables) cannot << QStringLiteral("new tables");
        if (!r.addFields) cannot << QStringLiteral("new fields");
        if (!r.addIndexes) cannot << QStringLiteral("new indexes");
        r.reason = QStringLiteral("Databases of this kind take no %1.").arg(cannot.join(QStringLiteral(" or ")));
    }
    return r;
}

ChangeRights changeRightsOf(const engine::Database& db, const engine::RowSet& rows)
{
    ChangeRights r = changeRightsOf(db);
    if (r.changeRecords && rows.readOnly()) {
        r.changeRecords = false;
        r.reason = QString::fromStdString(rows.readOnlyReason());
        if (r.reason.isEmpty()) r.reason = QStringLiteral("The table is open read-only.");
    }
    return r;
}

} // namespace orvane::database
