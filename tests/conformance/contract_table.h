// The standard contract table that the suite creates in every writable
// driver's database: a field of each type every driver stores, records with
// nulls, quotes, letters outside ASCII and dates, and the find conditions
// over them with the records each must match.
#pragma once

#include <vector>

#include "driver_fixture.h"

namespace conformance {

inline constexpr const char* contractTableName = "People";

const std::vector<FieldDef>& contractFields();
// The records in the order they are added, which is also their row-set
// order: ID is 1, 2, 3, ... in that order.
const std::vector<std::vector<Value>>& contractRecords();
const std::vector<FindCase>& contractFinds();

// The standard table as a SampleTable (name, records, order field, finds).
SampleTable contractSample();

DateTime day(int year, int month, int dayOfMonth);

} // namespace conformance
