// Fast loading of many rows into a table of a native database, for
// converters that write native databases (compacting a foreign database into
// a native file). All rows go in through one prepared INSERT inside one
// transaction; values are converted and stored exactly as a row set stores
// them (coerceToField, then the native encoding).
//
//   auto db = native::createDatabase(path, locale, 0, settings);
//   db->createTable("Orders", fields);
//   native::BulkLoader load(*db, "Orders");
//   for (...) load.add(values);   // values in the table's field order
//   load.commit();                // nothing is stored without it
//   db->addIndex("Orders", ...);  // indexes are quicker to make afterwards
//
// A null counter gets the counter's next number (kept in MSysCounters); a
// counter value given is stored as it is, so copied records keep their
// numbers, and the next number passes the largest given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/value.h"

namespace orvane::engine::native {

class Connection;
class Statement;

class BulkLoader {
public:
    // `db` must be a native database open for writing (InvalidArgument
    // otherwise); it must stay open while the loader is used.
    BulkLoader(Database& db, const std::string& table);
    ~BulkLoader();  // rolls back unless committed
    BulkLoader(const BulkLoader&) = delete;
    BulkLoader& operator=(const BulkLoader&) = delete;

    // Adds one row. Throws the conversion errors (TypeConversion,
    // NumericOverflow, TextTooLong), DuplicateValue, NullInPrimaryKey; the
    // rows added before stay in the open transaction.
    void add(const std::vector<Value>& values);
    void commit();
    std::size_t added() const { return added_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    std::size_t added_ = 0;
};

} // namespace orvane::engine::native
