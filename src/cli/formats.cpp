// Mapping of format names to the engine's open arguments.
#include "cli/formats.h"

#include "cli/arguments.h"
#include "engine/names.h"

namespace orvane::cli {

using engine::sameName;

DatabaseTarget targetFor(std::string_view format, const std::string& database)
{
    if (sameName(format, "Access")) return {database, ""};
    if (sameName(format, "Btrieve")) return {database, "btrieve"};
    if (sameName(format, "ODBC")) {
        std::string_view given = database;
        if (given.size() >= 5 && sameName(given.substr(0, 5), "odbc;")) return {"", database};
        return {"", "odbc;" + database};
    }
    for (auto name : formatNames)
        if (sameName(format, name)) return {database, std::string(name) + ";"};
    std::string known;
    for (auto name : formatNames) known += (known.empty() ? "" : ", ") + std::string(name);
    usageError("Unknown format '" + std::string(format) + "'; the formats are " + known + ".");
}

} // namespace orvane::cli
