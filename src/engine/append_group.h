// The bookkeeping of a group of appends (RowSet::beginAppends ... endAppends)
// that every driver keeps alike: whether a group is on, and how many of its
// appends wait to be made durable. The driver makes them durable its own way
// (a commit, a flush of the file) when add() says the group is full and at
// its end.
#pragma once

#include <cstdint>

namespace orvane::engine {

class AppendGroup {
public:
    // Appends made durable at once at most: what a crash inside a group can
    // lose, and how seldom the driver syncs during a long import.
    static constexpr std::uint32_t limit = 4096;

    AppendGroup() = default;
    // A driver whose durable point costs more than its appends (a commit
    // with its syncs) may make more of them durable at once.
    explicit AppendGroup(std::uint32_t perFlush) : perFlush_(perFlush) {}

    void begin() { on_ = true; }
    void end() { on_ = false; }
    bool on() const { return on_; }
    // Counts one append; true when the group's number of them wait.
    bool add() { return ++pending_ >= perFlush_; }
    std::uint32_t pending() const { return pending_; }
    void madeDurable() { pending_ = 0; }

private:
    bool on_ = false;
    std::uint32_t perFlush_ = limit;
    std::uint32_t pending_ = 0;
};

} // namespace orvane::engine
