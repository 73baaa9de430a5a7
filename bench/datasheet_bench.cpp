// The datasheet window on tables of 10, 100 and 10,000,000 rows (or the
// sizes given on the command line), offscreen: opening a window (its row
// set, the first screen of rows read and painted, the count started in the
// background; closing is not timed) and a scroll to the last record (the
// last screen read from the end, once the count is known). The window reads
// only the pages it shows, so both must cost the same on any size that
// fills the window (10 rows leave most of it empty; 100 fill it as the
// largest does), and reading page after page must not grow its memory. A
// jump to the middle (the scroll bar's thumb dragged there) is printed
// beside them: the row set skips the records before it in one query, which
// still grows with the distance. Each size runs in a process of its own,
// three rounds over the sizes in turn; each figure is the best single
// operation of its 60, and of its rounds.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench_data.h"
#include "database/program_state.h"
#include "measure.h"
#include "window_bench_main.h"
#include "platform/scripted_ui.h"
#include "records/datasheet_model.h"
#include "records/datasheet_window.h"

using namespace bench;
using orvane::records::DatasheetModel;
using orvane::records::DatasheetWindow;

namespace {

constexpr int kOpens = 60;
constexpr int kScrolls = 60;
constexpr int kPagesWalked = 4000;  // 200,000 rows read, 50 times what the cache keeps

int screenRows = 20;  // the rows the window shows, measured once it is open

// Reads a screen of rows as the view paints them.
void readScreen(DatasheetModel* m, int top)
{
    for (int r = std::max(0, top); r < top + screenRows; ++r)
        for (int c = 0; c < m->columnCount(); ++c) (void)m->data(m->index(r, c));
}

DatasheetWindow* openWindow()
{
    auto* w = new DatasheetWindow();
    if (!w->load(QString::fromLatin1(benchTable))) return nullptr;
    screenRows = w->view()->viewport()->height() / w->view()->verticalHeader()->defaultSectionSize() + 1;
    readScreen(w->model(), 0);
    // The event loop's next turn, as after the first paint: the count starts.
    QCoreApplication::processEvents();
    return w;
}

void closeWindow(DatasheetWindow* w)
{
    w->unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool waitForCount(DatasheetWindow* w)
{
    QElapsedTimer clock;
    clock.start();
    while (!w->model()->recordCount() && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return w->model()->recordCount().has_value();
}

// The shortest of `times` runs of `work`, each timed on its own.
template <class Work>
double bestSingle(int times, Work work)
{
    double best = 1e9;
    for (int i = 0; i < times; ++i) {
        const double start = now();
        work();
        best = std::min(best, now() - start);
    }
    return best;
}

struct Figures {
    double open = 0, last = 0;
};

// One size, in this process: prints its lines and
// "figures <rows> <open seconds> <scroll seconds>" for the parent.
int measureOne(long n)
{
    const std::string path = openBenchDatabase(n);
    auto& state = orvane::database::programState();
    const std::string rows = std::to_string(n);
    Figures f;

    // What the user waits for: the window open with its first screen; the
    // close (which stops a count still running) is not timed. Each figure
    // is the best of its single operations: on a shared machine the others
    // only add time, and a mean takes in every pause they cause.
    f.open = 1e9;
    for (int i = 0; i < kOpens; ++i) {
        const double start = now();
        DatasheetWindow* opened = openWindow();
        f.open = std::min(f.open, now() - start);
        closeWindow(opened);
    }

    DatasheetWindow* w = openWindow();
    if (!w) {
        std::fprintf(stderr, "the datasheet did not open on %s\n", path.c_str());
        return 1;
    }
    const double countStart = now();
    if (!waitForCount(w)) {
        std::fprintf(stderr, "the count did not finish on %s\n", path.c_str());
        return 1;
    }
    const double countTime = now() - countStart;
    DatasheetModel* m = w->model();
    // Each scroll starts with no page read, as a window just opened.
    f.last = bestSingle(kScrolls, [&] {
        m->refresh();
        w->view()->scrollToBottom();
        readScreen(m, m->rowCount() - screenRows);
    });
    // The thumb dragged to the middle: a screen far from every page read.
    const double middle = bestSingle(kScrolls, [&] {
        m->refresh();
        w->view()->scrollTo(m->index(m->rowCount() / 2, 0), QAbstractItemView::PositionAtTop);
        readScreen(m, m->rowCount() / 2);
    });
    std::printf("%d rows on the screen\n", screenRows);
    std::printf("%-34s %12s %12s\n", "open a datasheet", rows.c_str(), duration(f.open).c_str());
    std::printf("%-34s %12s %12s\n", "scroll to the last record", rows.c_str(), duration(f.last).c_str());
    std::printf("%-34s %12s %12s\n", "jump to the middle record", rows.c_str(), duration(middle).c_str());
    std::printf("%-34s %12s %12s (in the background)\n", "count the records", rows.c_str(), duration(countTime).c_str());

    if (n >= (kPagesWalked + 10 * DatasheetModel::kCachedPages) * DatasheetModel::kPageRows) {
        // Memory while paging down through many pages: the cache keeps a
        // fixed number of them.
        // The warm-up fills the page cache and SQLite's own (2 MB by default:
        // 40,000 records of this table; nothing before it fills that cache,
        // now that a jump to the middle reads only a few pages).
        m->refresh();
        const int warmUp = 10 * DatasheetModel::kCachedPages;
        for (int p = 0; p < warmUp; ++p) readScreen(m, p * DatasheetModel::kPageRows);
        const long early = currentRss();
        for (int p = warmUp; p < warmUp + kPagesWalked; ++p) readScreen(m, p * DatasheetModel::kPageRows);
        readScreen(m, m->rowCount() - screenRows);
        const long late = currentRss();
        std::printf("memory of reading %d pages on %s rows (after %d): %s before, %s after\n", kPagesWalked, rows.c_str(), warmUp,
                    megabytes(early).c_str(), megabytes(late).c_str());
        printGoal("paging memory growth", static_cast<double>(late - early) / (1024.0 * 1024.0), 1.0, " MB");
    }
    closeWindow(w);
    state.reset();
    std::printf("figures %ld %.9f %.9f\n", n, f.open, f.last);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Three rounds over the sizes in turn: on a shared machine one size's
    // child alone can meet a spell of load that the others miss.
    return runWindowBench(argc, argv, {"Datasheet window: cost of one operation", {10, 100, 10000000}, "open, largest / smallest table", "scroll to last, largest / smallest table", measureOne, 3, "open a datasheet", "scroll to the last record"});
}
