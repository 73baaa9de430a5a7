// The database formats of the -f option, and how each is opened: the name
// and connect string handed to the engine. The formats are those the
// engine's drivers describe (engine::builtinFormats), in that order.
#pragma once

#include <string>
#include <string_view>

namespace orvane::cli {

struct DatabaseTarget {
    std::string name;     // the file or directory; empty for a data source
    std::string connect;  // the connect string; empty for a database file
};

// The engine's name and connect string for a database argument in a format
// (matched without regard to case). For a data source (ODBC) the argument
// is the connect string, with or without its leading "ODBC;". Throws a
// usage error for an unknown format.
DatabaseTarget targetFor(std::string_view format, const std::string& database);

} // namespace orvane::cli
