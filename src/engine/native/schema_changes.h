// Changes to the structure of a native database: tables, fields, indexes.
// Each change runs in one transaction, so a refused change leaves nothing.
#pragma once

#include <string>
#include <vector>

#include "engine/schema.h"

namespace orvane::engine::native {

class Connection;
struct TableLayout;

void createTable(Connection& c, const std::string& table, const std::vector<FieldDef>& fields);
void deleteTable(Connection& c, const std::string& table);
void addField(Connection& c, const std::string& table, const FieldDef& field);
void addIndex(Connection& c, const std::string& table, const IndexDef& index);
void deleteIndex(Connection& c, const std::string& table, const std::string& index);

// "ORDER BY" text of a row set's order (reversed for reading backwards).
std::string orderByText(const TableLayout& t, bool reversed);

} // namespace orvane::engine::native
