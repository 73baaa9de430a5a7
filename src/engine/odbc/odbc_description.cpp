// What the ODBC driver serves and can do.
#include "engine/odbc/odbc_driver.h"

namespace orvane::engine::odbc {
namespace {

constexpr FormatDescription formats[] = {
    {"ODBC", "odbc", "ODBC data sources", Location::DataSource,
     "DB is the connect string, such as \"DSN=sales;UID=me\"; a\nstring that begins with \"ODBC;\" is used as it is."},
};

} // namespace

const DriverDescription& description()
{
    // Names are the server's: quoted, so any character the engine allows
    // works; servers limit their length themselves (PostgreSQL: 63 bytes).
    static const DriverDescription d{
        .name = "odbc",
        .formats = formats,
        .can = {.write = true, .createTables = true, .addFields = true, .addIndexes = true, .primaryKeys = true},
        .names = {},
    };
    return d;
}

} // namespace orvane::engine::odbc
