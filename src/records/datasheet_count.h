// The datasheet's record count, worked out in a thread of its own over a row
// set of its own, so that opening a table of millions of records never
// waits for it.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/rowset.h"

namespace orvane::records {

class BackgroundCount {
public:
    // The bookmark of every kMarkEvery-th record counted (the first, then
    // record kMarkEvery, ...): places from which the window reaches a far
    // position with a short move.
    static constexpr int kMarkEvery = 4096;
    using Marks = std::vector<std::string>;

    // Opens a row set with `open` and counts its records that satisfy
    // `condition` (every record when it is empty), both in the thread, and
    // calls `done` in `receiver`'s thread with the number and the marks, or
    // with -1 when the open or the count failed. `receiver` must outlive
    // this object; nothing is called once this object is destroyed.
    BackgroundCount(std::function<std::unique_ptr<engine::RowSet>()> open, std::string condition, QObject* receiver,
                    std::function<void(int, Marks)> done);
    // Stops the count and waits for its thread.
    ~BackgroundCount();
    BackgroundCount(const BackgroundCount&) = delete;
    BackgroundCount& operator=(const BackgroundCount&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> stop_;
    std::thread thread_;
};

} // namespace orvane::records
