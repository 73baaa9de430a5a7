// The MSys tables of a native database: what SQLite's own schema cannot say.
//   MSysInfo     Property/Value: FormatVersion, Locale, LangId, CodePage, Country
//   MSysFields   the exact type code, size and attributes of each field Orvane made
//   MSysIndexes  which index of a table is its primary index
//   MSysCounters the next value of each counter field, and the lowest row id
//                a new record may take after the table's last record was
//                deleted (field name ""), so that neither is ever reused
// They are made by create, and made in other SQLite files only when a change
// needs them (a counter, a primary index, a deleted last record). A file made
// before MSysCounters existed gets it on its first such write.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "engine/schema.h"

namespace orvane::engine::native {

class Connection;

inline constexpr const char* infoTable = "MSysInfo";
inline constexpr const char* fieldsTable = "MSysFields";
inline constexpr const char* indexesTable = "MSysIndexes";
inline constexpr const char* countersTable = "MSysCounters";

// The counter name under which a table's row-id mark is kept.
inline constexpr const char* rowidCounter = "";

// Creates the missing MSys tables (inside the caller's transaction).
void ensureSystemTables(Connection& c);
void ensureCountersTable(Connection& c);
bool tableExists(Connection& c, const std::string& name);

void writeInfo(Connection& c, const std::string& property, const std::string& value);
std::string readInfo(Connection& c, const std::string& property);

void recordField(Connection& c, const std::string& table, const FieldDef& field);
void recordPrimaryIndex(Connection& c, const std::string& table, const std::string& index);
void forgetTable(Connection& c, const std::string& table);
void forgetIndex(Connection& c, const std::string& table, const std::string& index);

// The stored next value of a counter (or the row-id mark), if any.
std::optional<std::int64_t> readCounter(Connection& c, const std::string& table, const std::string& field);
// Stores it (inside the caller's transaction), making MSysCounters if needed.
void writeCounter(Connection& c, const std::string& table, const std::string& field, std::int64_t next);
void forgetCounter(Connection& c, const std::string& table, const std::string& field);

// Field records by upper-case field name; empty when the table has none.
std::map<std::string, FieldDef> recordedFields(Connection& c, const std::string& table);
// Names (upper case) of the indexes recorded as primary.
std::set<std::string> recordedPrimaryIndexes(Connection& c, const std::string& table);

} // namespace orvane::engine::native
