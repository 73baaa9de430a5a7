// The grammar table shared by the evaluator's and the SQL path's tests:
// each row a condition over the sample table and the records it must find,
// or the error number it must give.
#pragma once

#include <set>
#include <vector>

namespace orvane::engine::expr::testing {

struct Row {
    const char* condition;
    std::set<int> ids;
    int error = 0;
};

const std::vector<Row>& matchRows();
const std::vector<Row>& errorRows();

} // namespace orvane::engine::expr::testing
