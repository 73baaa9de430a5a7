// The engine: options, opening and creating databases, compact and repair.
// Every failure throws Error (error.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database.h"
#include "engine/driver.h"
#include "engine/rowset.h"
#include "engine/settings.h"

namespace orvane::engine {

// What a file names for opening: the file itself as the database (a database
// file, a dictionary), or the directory of a table file with its format's
// connect string and the table.
struct FileTarget {
    std::string database;  // the file, or its directory ending in '/'
    std::string format;    // the format's name ("Access", "dBase IV")
    std::string connect;   // "" for a file, else the format's kind and ';'
    std::string table;     // the table the file holds; "" for a database file
};

class Engine {
public:
    Engine();  // with every built-in driver
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Option 1 names the initialization file (korrib.ini) and reads it.
    void setOption(int option, std::string_view value);
    const Settings& settings() const { return settings_; }
    Settings& settings() { return settings_; }

    std::unique_ptr<Database> open(const std::string& name, bool exclusive = false, bool readOnly = false,
                                   std::string_view connect = {});
    // Creates a new native database. `locale` is the locale string
    // (";LANGID=0x0809;CP=1252;COUNTRY=0"); option 1 makes format 1.0, 0
    // makes 1.1.
    std::unique_ptr<Database> create(const std::string& path, std::string_view locale, int option);
    void compact(const std::string& source, const std::string& target, const ProgressCallback& progress = {});
    // What the last compact left out of the copy, one sentence each; empty
    // when it copied everything.
    const std::vector<std::string>& compactWarnings() const { return compactWarnings_; }
    // What the repair did; a sound file is left as it was (rebuilt false).
    // Before a damaged file is rebuilt, the file as it was is kept beside it
    // (repair_original.h; its name in the summary).
    RepairSummary repair(const std::string& path, const ProgressCallback& progress = {});

    // A row set by database name, connect string and table name, as the
    // record window opens it.
    std::unique_ptr<RowSet> openRows(const std::string& name, std::string_view connect, const std::string& table);
    // The same in the order of one field, ties in the table's own order
    // (NotSupported for drivers without one).
    std::unique_ptr<RowSet> openSortedRows(const std::string& name, std::string_view connect, const std::string& table,
                                           const std::string& field, bool descending);

    // What the program asks the user when a data source is not named in
    // full (data_source_prompt.h); none by default, and then such opens fail.
    void setDataSourcePrompt(DataSourcePrompt* prompt) { prompt_ = prompt; }

    // What `path` opens as, chosen by its header (never its extension): a
    // file a driver opens itself, else a table file of a directory driver.
    // Fails as open does when no driver knows it.
    FileTarget targetOfFile(const std::string& path) const;

    // A driver added here is tried before the built-in ones (and those added
    // before it), so that it can stand in for one of them.
    void addDriver(std::unique_ptr<Driver> driver);
    // The driver that opens a database of this connect string (kind, or the
    // file's header); the errors of open when there is none.
    const DriverDescription& describe(const std::string& name, std::string_view connect) const;
    // Every format the drivers serve, in the order they were added (one entry
    // per name).
    std::vector<FormatDescription> formats() const;

private:
    OpenRequest request(const std::string& name, bool exclusive, bool readOnly, std::string_view connect) const;
    Driver& driverFor(const OpenRequest& r) const;

    Settings settings_;
    std::vector<std::unique_ptr<Driver>> drivers_;
    std::vector<std::string> compactWarnings_;
    DataSourcePrompt* prompt_ = nullptr;
};

// The connect-string kind: the part before the first ';' ("dBase III",
// "odbc"), empty for a database file.
std::string connectKind(std::string_view connect);

// Engine().formats() without making an engine: the built-in drivers' formats
// and those still to come, for orvane-cli's format list and help.
std::vector<FormatDescription> builtinFormats();

} // namespace orvane::engine
