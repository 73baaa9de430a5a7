// The question the engine asks when a data source's connect string is
// "odbc;" or lacks what the data source needs. The program supplies the
// answer (a dialog); the engine has no windows of its own. Without a prompt
// such an open fails with a clear error.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane::engine {

struct DataSourceEntry {
    std::string name;
    std::string description;  // the driver it uses
    bool system = false;      // a system data source, else the user's
};

struct DataSourceQuestion {
    std::string given;    // the connect string so far, without its password
    std::string problem;  // why the engine asks: "" on the menu's path, else the data source's answer
    std::vector<DataSourceEntry> sources;
    std::vector<std::string> drivers;
};

class DataSourcePrompt {
public:
    virtual ~DataSourcePrompt() = default;
    // A complete connect string ("DSN=sales;UID=me;PWD=..."), or nothing when
    // the user cancels (the open then fails with UserCancelled, 3059).
    virtual std::optional<std::string> ask(const DataSourceQuestion& question) = 0;
};

} // namespace orvane::engine
