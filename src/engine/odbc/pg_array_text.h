// PostgreSQL array literals ("{1,NULL,\"a \\\"b\\\"\"}") of many records'
// values of one column, for loads that send each column of a batch as one
// array parameter (INSERT ... SELECT * FROM unnest(...)): the server reads
// such a literal as quickly as COPY reads its lines, where a multi-row
// INSERT is parsed and analysed value by value.
#pragma once

#include <string>
#include <vector>

#include "engine/odbc/odbc_api.h"

namespace orvane::engine::odbc {

// The literal of the values params[column], params[column + columns], ...
// Each value is written in the text the server reads back to the same value:
// numbers in their shortest exact form, dates to the second (the date or
// the time alone for those SQL types), bytes as bytea hex.
std::string arrayLiteral(const std::vector<Statement::Param>& params, std::size_t column, std::size_t columns);

} // namespace orvane::engine::odbc
