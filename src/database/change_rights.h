// What the open database lets the windows change, from its driver's
// capabilities and the way it is open, and why not, in words for the user.
// The windows disable the commands it forbids before the user has filled in
// a dialog, and show the reason.
#pragma once

#include <QString>

namespace orvane::engine {
class Database;
class RowSet;
}

namespace orvane::database {

struct ChangeRights {
    bool createTables = false;
    bool deleteTables = false;
    bool addFields = false;
    bool addIndexes = false;
    bool deleteIndexes = false;
    bool changeRecords = false;
    QString reason;  // why something is forbidden; "" when everything may be changed
};

ChangeRights changeRightsOf(const engine::Database& db);
// A table's records: the database's rights, narrowed by its row set's own
// read-only state (a table whose index files cannot be kept up to date).
ChangeRights changeRightsOf(const engine::Database& db, const engine::RowSet& rows);

} // namespace orvane::database
