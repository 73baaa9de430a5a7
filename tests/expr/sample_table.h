// A small table of every field type, with nulls, quotes, accented and
// Cyrillic letters and dates before 1899, shared by the condition tests.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/schema.h"
#include "engine/value.h"

namespace orvane::engine::expr::testing {

const std::vector<FieldDef>& sampleFields();
const std::vector<std::vector<Value>>& sampleRecords();

// The IDs of the records that match, or the error number of the parse or
// the evaluation.
struct Outcome {
    std::set<int> ids;
    int error = 0;
};
Outcome findAll(const std::string& condition);

// The value of an expression over the first sample record; throws Error.
Value evalOne(const std::string& expression);

DateTime date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0);

} // namespace orvane::engine::expr::testing
