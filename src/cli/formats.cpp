// Mapping of format names to the engine's open arguments.
#include "cli/formats.h"

#include "cli/arguments.h"
#include "engine/engine.h"
#include "engine/names.h"

namespace orvane::cli {

using engine::sameName;

DatabaseTarget targetFor(std::string_view format, const std::string& database)
{
    const auto formats = engine::builtinFormats();
    for (const auto& f : formats) {
        if (!sameName(format, f.name)) continue;
        if (f.kind.empty()) return {database, ""};
        std::string prefix = std::string(f.kind) + ";";
        if (f.location != engine::Location::DataSource) return {database, prefix};
        std::string_view given = database;
        if (given.size() >= prefix.size() && sameName(given.substr(0, prefix.size()), prefix)) return {"", database};
        return {"", prefix + database};
    }
    std::string known;
    for (const auto& f : formats) known += (known.empty() ? "" : ", ") + std::string(f.name);
    usageError("Unknown format '" + std::string(format) + "'; the formats are " + known + ".");
}

} // namespace orvane::cli
