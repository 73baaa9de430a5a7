// What the xBase driver serves and can do.
#include "engine/xbase/xbase_description.h"

namespace orvane::engine::xbase {
namespace {

constexpr std::string_view directoryArgument = "DB is the directory of the tables.";

constexpr FormatDescription formats[] = {
    {"dBase III", "dBase III", "dBase III tables", Location::Directory, directoryArgument},
    {"dBase IV", "dBase IV", "dBase IV tables", Location::Directory, directoryArgument},
    {"FoxPro 2.0", "FoxPro 2.0", "FoxPro 2.0 tables", Location::Directory, directoryArgument},
    {"FoxPro 2.5", "FoxPro 2.5", "FoxPro 2.5 tables", Location::Directory, directoryArgument},
};

} // namespace

const DriverDescription& description()
{
    // Tables are files, named by the table; fields are named in the table
    // header in 10 bytes of ASCII.
    static const DriverDescription d{
        .name = "xbase",
        .formats = formats,
        .can = {.write = true, .createTables = true, .addFields = true, .addIndexes = true, .repair = true},
        .names = {.table = {.forbidden = "/", .forbiddenNote = "file names"},
                  .field = {.maxLength = 10,
                            .lengthNote = "xBase field names have at most 10 characters",
                            .asciiIdentifier = true},
                  .index = {}},
    };
    return d;
}

} // namespace orvane::engine::xbase
