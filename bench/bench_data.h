// The benchmark tables: a native database with a table Bench of a counter
// key, a text, an integer, a double and a date, filled with `rows` records
// through the SQLite C API in one transaction (the engine writes one record
// per transaction, far too slow for a million).
#pragma once

#include <string>

namespace bench {

// The table's name and its values: record i (from 1) has ID i, Name
// "name<i>", Qty a scrambled unique number (i * 7919 mod 1000003), Score
// i / 7.0, Born a date walking forward from 1990.
inline constexpr const char* benchTable = "Bench";
long qtyOf(long id);

// Makes `dir`/bench-<rows>.db unless it exists with that many rows; returns
// its path. ID is the primary key; Name has an index (ByName); Qty has none.
std::string benchDatabase(const std::string& dir, long rows);

// A directory for benchmark files: $ORVANE_BENCH_DIR, else ./bench-data.
std::string benchDirectory();

} // namespace bench
