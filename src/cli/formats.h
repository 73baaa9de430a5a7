// The database formats of the -f option, and how each is opened: the name
// and connect string handed to the engine.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace orvane::cli {

struct DatabaseTarget {
    std::string name;     // the file or directory; empty for ODBC
    std::string connect;  // the connect string; empty for a database file
};

// The format names -f accepts, in the order --help lists them.
constexpr std::array<std::string_view, 8> formatNames{"Access",     "dBase III",   "dBase IV", "FoxPro 2.0",
                                                      "FoxPro 2.5", "Paradox 3.X", "Btrieve",  "ODBC"};

// The engine's name and connect string for a database argument in a format
// (matched without regard to case). For ODBC the argument is the connect
// string, with or without its leading "ODBC;". Throws a usage error for an
// unknown format.
DatabaseTarget targetFor(std::string_view format, const std::string& database);

} // namespace orvane::cli
