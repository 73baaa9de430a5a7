// The background count: the row set read in runs of records in a worker
// thread; the result is handed to the receiver's thread as a queued call.
#include "records/datasheet_count.h"

#include <QMetaObject>

#include "engine/expr/condition.h"

namespace orvane::records {

namespace {
constexpr std::size_t kRunLength = 4096;  // records read at once
} // namespace

BackgroundCount::BackgroundCount(std::function<std::unique_ptr<engine::RowSet>()> open, std::string condition,
                                 QObject* receiver, std::function<void(int, Marks)> done)
    : stop_(std::make_shared<std::atomic<bool>>(false))
{
    // The receiver owns this object, whose destructor waits for the thread:
    // it outlives the thread, and Qt drops a queued call to an object gone.
    QObject* target = receiver;
    thread_ = std::thread([open = std::move(open), condition = std::move(condition), target, done = std::move(done),
                           stop = stop_]() mutable {
        long long count = 0;
        Marks marks;
        std::unique_ptr<engine::RowSet> rows;
        try {
            // Opened here, so that the window's thread does not wait for it.
            rows = open();
            // The worker's own parse: a condition is not shared between threads.
            std::unique_ptr<engine::expr::Condition> filter;
            if (!condition.empty()) filter = engine::expr::parseCondition(condition, rows->fields());
            // Runs of records, each one read of the row set, rather than one
            // scan: a scan holds its read lock to the end (seconds on a large
            // table), and the window's own writes would wait for it and
            // fail as locked. Between two runs nothing is held.
            while (rows->hasCurrent() && !stop->load(std::memory_order_relaxed)) {
                const std::vector<engine::Record> run = rows->readRows(kRunLength);
                for (const engine::Record& r : run) {
                    if (filter && !engine::expr::matches(*filter, r.values)) continue;
                    if (count % kMarkEvery == 0) marks.push_back(r.key);
                    ++count;
                }
                if (run.size() < kRunLength || !rows->moveBy(1)) break;
            }
        } catch (...) {
            count = -1;
            marks.clear();
        }
        if (rows) rows->close();
        rows.reset();
        if (stop->load()) return;
        const int result = count > INT32_MAX - 1 ? INT32_MAX - 1 : static_cast<int>(count);
        QMetaObject::invokeMethod(
                target, [done, result, stop, marks = std::move(marks)]() mutable { if (!stop->load()) done(result, std::move(marks)); },
                Qt::QueuedConnection);
    });
}

BackgroundCount::~BackgroundCount()
{
    stop_->store(true);
    if (thread_.joinable()) thread_.join();
}

} // namespace orvane::records
