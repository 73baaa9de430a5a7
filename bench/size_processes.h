// Each table size measured in a process of its own, so that one size's
// windows and heap do not weigh on the next: the parent starts
// "PROGRAM --one ROWS" per size and reads back its figures.
#pragma once

#include <map>
#include <vector>

namespace bench {

struct TwoFigures {
    double first = 0, second = 0;
};

// Runs `program` --one <n> for each size, `rounds` times over the sizes in
// turn (10, 1000, 10, 1000, ...), so that a spell of load on a shared
// machine falls on every size alike; each figure is the best (smallest) of
// the rounds. The children's output of the first round is passed on,
// except their lines "figures <rows> <first> <second>", which are returned
// by size; later rounds only give figures. False when a child could not
// start or failed.
bool measureInChildren(const char* program, const std::vector<long>& sizes, int rounds,
                       std::map<long, TwoFigures>& figures);

} // namespace bench
