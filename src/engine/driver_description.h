// What a driver says about itself, as data: the formats it serves, where a
// database of each lives, what it can do and the rules for its names. The
// engine routes connect kinds by it, orvane-cli builds its format list and
// help from it, the windows offer an operation only when it says the driver
// can do it, and Database checks names by its rules.
#pragma once

#include <span>
#include <string_view>

namespace orvane::engine {

// Where a database of a format lives: the name passed to open.
enum class Location { File, Directory, DataSource };

// One format a driver serves.
struct FormatDescription {
    std::string_view name;      // as orvane-cli's -f takes it and the windows show it: "dBase III", "Access"
    std::string_view kind;      // the connect-string kind; "" for files known by their header
    std::string_view what;      // for messages: "dBase III tables"
    Location location = Location::File;
    std::string_view argument;  // for orvane-cli's help, "DB is ..." (lines after the first broken with '\n')
};

// How a driver's databases are compacted: not at all, by the driver itself,
// or by the engine's copy into a new native database (copy_database.h).
enum class Compaction { None, Own, ByCopy };

// What a driver's databases can do. Jet files, say, are read and never
// changed; xBase directories take no new indexes yet.
struct Capabilities {
    bool write = false;
    bool createTables = false;
    bool addFields = false;
    bool addIndexes = false;
    bool primaryKeys = false;
    Compaction compact = Compaction::None;
    bool repair = false;
};

// The rules for one kind of name (table, field or index), beyond the
// engine's own (checkName in names.h: 1 to 64 characters, none of . ! ` [ ],
// no leading space or control character). Every failure is InvalidName.
struct NameRule {
    int maxLength = 64;               // characters
    std::string_view lengthNote;      // why, for the message ("xBase field names have at most 10 characters")
    // Letters A to Z first, then letters, digits and underscores (in place
    // of the engine's own rules); the messages name the allowed characters.
    bool asciiIdentifier = false;
    std::string_view forbidden;       // further characters a name cannot hold
    std::string_view forbiddenNote;   // what cannot hold them ("file names")
    std::string_view reservedPrefix;  // compared without regard to case ("sqlite_")
    std::string_view reservedNote;    // what it is kept for ("SQLite's own tables")
};

struct NameRules {
    NameRule table;
    NameRule field;
    NameRule index;
};

struct DriverDescription {
    std::string_view name;  // the driver's own short name ("native", "xbase", ...)
    std::span<const FormatDescription> formats;
    Capabilities can;
    NameRules names;
};

} // namespace orvane::engine
