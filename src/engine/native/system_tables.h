// The MSys tables of a native database: what SQLite's own schema cannot say.
//   MSysInfo     Property/Value: FormatVersion, Locale, LangId, CodePage, Country
//   MSysFields   the exact type code, size and attributes of each field Orvane made
//   MSysIndexes  which index of a table is its primary index
// They are made by create, and made in other SQLite files only when a change
// needs them (a counter, a primary index).
#pragma once

#include <map>
#include <set>
#include <string>

#include "engine/schema.h"

namespace orvane::engine::native {

class Connection;

inline constexpr const char* infoTable = "MSysInfo";
inline constexpr const char* fieldsTable = "MSysFields";
inline constexpr const char* indexesTable = "MSysIndexes";

// Creates the missing MSys tables (inside the caller's transaction).
void ensureSystemTables(Connection& c);
bool tableExists(Connection& c, const std::string& name);

void writeInfo(Connection& c, const std::string& property, const std::string& value);
std::string readInfo(Connection& c, const std::string& property);

void recordField(Connection& c, const std::string& table, const FieldDef& field);
void recordPrimaryIndex(Connection& c, const std::string& table, const std::string& index);
void forgetTable(Connection& c, const std::string& table);
void forgetIndex(Connection& c, const std::string& table, const std::string& index);

// Field records by upper-case field name; empty when the table has none.
std::map<std::string, FieldDef> recordedFields(Connection& c, const std::string& table);
// Names (upper case) of the indexes recorded as primary.
std::set<std::string> recordedPrimaryIndexes(Connection& c, const std::string& table);

} // namespace orvane::engine::native
