// The start of a window benchmark (the record window, the datasheet):
// offscreen, each table size measured in a child process of its own
// ("--one ROWS", with the scripted UI), then the goals of the largest size
// against the smallest (and against each size between) for the two figures
// each child reports. "--rounds N" measures the sizes N times in turn and
// takes each figure's best round (the bench's own default otherwise).
#pragma once

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "database/program_state.h"
#include "measure.h"
#include "platform/scripted_ui.h"
#include "size_processes.h"

namespace bench {

struct WindowBench {
    const char* title;
    std::vector<long> defaultSizes;
    const char* firstGoal;   // the goal lines of the two figures
    const char* secondGoal;
    std::function<int(long)> measureOne;  // prints "figures <rows> <first> <second>"
    int rounds = 1;                       // the sizes measured in turn this many times
    const char* firstFigure = "first";    // the two figures' names in the summary of rounds
    const char* secondFigure = "second";
};

// The benchmark table of `rows` records, made when needed and opened as the
// program's database, as File > Open Database leaves it. Returns its path.
inline std::string openBenchDatabase(long rows)
{
    const std::string path = benchDatabase(benchDirectory(), rows);
    auto& state = orvane::database::programState();
    state.reset();
    state.currentDb = state.engine().open(path);
    state.currentDbName = QString::fromStdString(path);
    return path;
}

// A goal's line with "smallest table" in it, said of another size.
inline std::string against(const std::string& goal, const std::string& size)
{
    const std::string smallest = "smallest table";
    const auto at = goal.find(smallest);
    return at == std::string::npos ? goal + " (" + size + ")" : goal.substr(0, at) + size + goal.substr(at + smallest.size());
}

inline int runWindowBench(int argc, char** argv, const WindowBench& b)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::string(argv[1]) == "--one") {
        QApplication app(argc, argv);
        orvane::platform::setUi(std::make_unique<orvane::platform::ScriptedUi>());
        return b.measureOne(std::strtol(argv[2], nullptr, 10));
    }
    std::vector<long> sizes;
    int rounds = b.rounds;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (long n = std::strtol(argv[i], nullptr, 10); n > 0) sizes.push_back(n);
    }
    if (sizes.empty()) sizes = b.defaultSizes;

    printHeader(b.title);
    std::map<long, TwoFigures> figures;
    if (!measureInChildren(argv[0], sizes, rounds, figures)) return 1;
    if (rounds > 1) {
        std::printf("best of %d rounds, the sizes measured in turn:\n", rounds);
        for (const auto& [rows, f] : figures) {
            std::printf("%-34s %12ld %12s\n", b.firstFigure, rows, duration(f.first).c_str());
            std::printf("%-34s %12ld %12s\n", b.secondFigure, rows, duration(f.second).c_str());
        }
    }
    if (figures.size() >= 2) {
        const TwoFigures& small = figures.begin()->second;
        const TwoFigures& large = figures.rbegin()->second;
        printGoal(b.firstGoal, large.first / small.first, 1.5, "x");
        printGoal(b.secondGoal, large.second / small.second, 1.5, "x");
        // Against each size between (a table that fills the window, say):
        // what the largest costs beyond the rows a screen shows.
        for (auto it = std::next(figures.begin()); it != std::prev(figures.end()); ++it) {
            const std::string rows = std::to_string(it->first) + " rows";
            printGoal(against(b.firstGoal, rows), large.first / it->second.first, 1.5, "x");
            printGoal(against(b.secondGoal, rows), large.second / it->second.second, 1.5, "x");
        }
    }
    return 0;
}

} // namespace bench
