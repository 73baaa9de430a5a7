// Descriptions of tables, fields and indexes, as the catalogues report them
// and as callers pass them to create tables, fields and indexes.
#pragma once

#include <string>
#include <vector>

namespace orvane::engine {

struct FieldDef {
    std::string name;
    int type = 0;        // a type code, see value.h
    int size = 0;        // characters for Text; bytes for the fixed-size types; digits for Decimal
    int attributes = 0;  // attr::Counter for a counter
    int scale = 0;       // Decimal: how many of its digits follow the point
    bool isCounter() const;
};

struct IndexField {
    std::string name;
    bool descending = false;
    friend bool operator==(const IndexField&, const IndexField&) = default;
};

struct IndexDef {
    std::string name;
    std::vector<IndexField> fields;
    bool unique = false;
    bool primary = false;
    // Listed by a driver that found the index but could not read its fields
    // (a damaged index of an Access file); it has no fields then.
    bool unreadable = false;
    // The field text in its canonical form: "+Name;-Date".
    std::string fieldText() const;
};

struct TableInfo {
    std::string name;
    bool system = false;  // a system table of the engine or of the file
};

} // namespace orvane::engine
