// The driver interface: one driver per kind of database, chosen by the
// connect string or, for files, by the file's own header.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database.h"
#include "engine/driver_description.h"
#include "engine/rowset.h"
#include "engine/settings.h"

namespace orvane::engine {

struct OpenRequest {
    std::string name;        // a file, a directory or a data source
    bool exclusive = false;
    bool readOnly = false;
    std::string connect;     // the whole connect string as given
    std::string kind;        // its first part before ';' ("dBase III", "odbc", ...), empty for files
    const Settings* settings = nullptr;
};

// What a repair did, for a caller that wants to tell the user more than
// "done"; the windows report a successful repair without it.
struct RepairSummary {
    bool rebuilt = false;                 // false: the file was sound and left as it was
    std::uint64_t rowsSaved = 0;
    std::uint64_t rowsFromLostPages = 0;  // rows found on pages that no table led to any more
    std::uint64_t rowsLost = 0;           // rows seen but unreadable or not placeable
    std::uint64_t pagesLost = 0;          // pages (subtrees) that could not be followed
    std::vector<std::string> notices;     // what could not be kept as it was (indexes left out, ...)
};

class Driver {
public:
    virtual ~Driver() = default;
    // What the driver serves and can do, as data (driver_description.h).
    virtual const DriverDescription& description() const = 0;
    virtual std::string_view name() const { return description().name; }

    // A connect-string kind this driver serves ("dBase III", "odbc", ...),
    // compared without regard to case. The default looks in the description.
    virtual bool servesKind(std::string_view kind) const;
    // Whether a file beginning with these bytes is this driver's.
    virtual bool recognisesHeader(std::span<const std::uint8_t> /*header*/) const { return false; }

    virtual std::unique_ptr<Database> open(const OpenRequest& request) = 0;
    // A row set on one table with a connection of its own. The default opens
    // the database and lets the row set keep it.
    virtual std::unique_ptr<RowSet> openRows(const OpenRequest& request, const std::string& table);
    // A row set in the order of one field (then the record's own order), for
    // the datasheet's sort. The default says the driver has none.
    virtual std::unique_ptr<RowSet> openSortedRows(const OpenRequest& request, const std::string& table,
                                                   const std::string& field, bool descending);

    // Writes a compacted copy of `source` to the new file `target`; both are
    // checked by the engine first (target absent, not the same file). The
    // engine calls it only for drivers whose description says Compaction::Own;
    // for Compaction::ByCopy it copies the database itself (copy_database.h).
    virtual void compact(const OpenRequest& source, const std::string& target);
    virtual RepairSummary repair(const OpenRequest& request);
};

} // namespace orvane::engine
