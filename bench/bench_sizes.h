// The table sizes a benchmark runs on: 10,000 and 1,000,000 rows, or those
// given on the command line (for a quick run: rowset_bench 1000 20000).
#pragma once

#include <cstdlib>
#include <vector>

namespace bench {

inline std::vector<long> benchSizes(int argc, char** argv)
{
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) {
        long n = std::strtol(argv[i], nullptr, 10);
        if (n > 0) sizes.push_back(n);
    }
    if (sizes.empty()) sizes = {10000, 1000000};
    return sizes;
}

} // namespace bench
