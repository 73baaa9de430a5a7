// One child process per table size and round, its figures read from its output.
#include "size_processes.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace bench {

bool measureInChildren(const char* program, const std::vector<long>& sizes, int rounds,
                       std::map<long, TwoFigures>& figures)
{
    for (int round = 0; round < rounds; ++round) {
        for (long n : sizes) {
            const std::string command = std::string("'") + program + "' --one " + std::to_string(n);
            FILE* child = ::popen(command.c_str(), "r");
            if (!child) return false;
            char line[512];
            while (std::fgets(line, sizeof line, child)) {
                long rows = 0;
                TwoFigures f;
                if (std::sscanf(line, "figures %ld %lf %lf", &rows, &f.first, &f.second) == 3) {
                    auto [at, first] = figures.try_emplace(rows, f);
                    at->second.first = std::min(at->second.first, f.first);
                    at->second.second = std::min(at->second.second, f.second);
                } else if (round == 0) {
                    std::fputs(line, stdout);
                }
            }
            if (::pclose(child) != 0) return false;
        }
    }
    return true;
}

} // namespace bench
