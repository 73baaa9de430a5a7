// One child process per table size, its figures read from its output.
#include "size_processes.h"

#include <cstdio>
#include <string>

namespace bench {

bool measureInChildren(const char* program, const std::vector<long>& sizes, std::map<long, TwoFigures>& figures)
{
    for (long n : sizes) {
        const std::string command = std::string("'") + program + "' --one " + std::to_string(n);
        FILE* child = ::popen(command.c_str(), "r");
        if (!child) return false;
        char line[512];
        while (std::fgets(line, sizeof line, child)) {
            long rows = 0;
            TwoFigures f;
            if (std::sscanf(line, "figures %ld %lf %lf", &rows, &f.first, &f.second) == 3) figures[rows] = f;
            else std::fputs(line, stdout);
        }
        if (::pclose(child) != 0) return false;
    }
    return true;
}

} // namespace bench
