// The driver interface: one driver per kind of database, chosen by the
// connect string or, for files, by the file's own header.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_source_prompt.h"
#include "engine/database.h"
#include "engine/driver_description.h"
#include "engine/progress.h"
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
    // Compact: where to tell what the copy left out (an index of the source
    // that cannot be read, ...), one sentence each; none when null.
    std::vector<std::string>* warnings = nullptr;
    DataSourcePrompt* prompt = nullptr;  // asks for a data source; none without a display
    const ProgressCallback* progress = nullptr;  // compact and repair: how far they are (may be null)
};

// What a repair did, for a caller that wants to tell the user more than
// "done"; the windows show it when the rebuild lost something.
struct RepairSummary {
    bool rebuilt = false;                 // false: the file was sound and left as it was
    std::uint64_t rowsSaved = 0;
    std::uint64_t rowsFromLostPages = 0;  // rows found on pages that no table led to any more
    std::uint64_t rowsLost = 0;           // rows seen but unreadable or not placeable
    std::uint64_t pagesLost = 0;          // pages (subtrees) that could not be followed
    std::vector<std::string> notices;     // what could not be kept as it was (indexes left out, ...)
    std::string originalKeptAs;           // where the file as it was before the rebuild is kept ("" when not rebuilt)
};

// Whether a rebuilt file lost anything: rows, pages, or something named in
// the notices. A repair that lost nothing is a plain success.
bool repairLostSomething(const RepairSummary& s);
// What a rebuild saved and lost, and where the original is kept, in
// sentences for the user (one line each).
std::string repairReport(const RepairSummary& s);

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
    // A driver of directory databases: the name of its format (one of
    // description().formats) that a table file beginning with these bytes
    // is written in; empty when it is no table file of this driver's.
    virtual std::string_view tableFileFormat(std::span<const std::uint8_t> /*header*/) const { return {}; }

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
    // Repairs in place by replacing the file with a new one (renamed over
    // it), never by writing into it: the engine keeps the original as a
    // second link to the old file before calling it.
    virtual RepairSummary repair(const OpenRequest& request);
};

} // namespace orvane::engine
