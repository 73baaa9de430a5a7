// The record window on tables of 10 and 1,000,000 rows (or the sizes given
// on the command line), offscreen: opening a window (row set, field rows,
// first record shown) and moving with the navigator's buttons, each with
// the controls refilled and the record state shown. A window reads only the
// record it shows, so both must cost the same on either size; the memory of
// a long walk towards the last record must not grow. The sqlite3 column is
// the shell reading one keyed record, for scale. Each size runs in a process
// of its own, so that one size's windows and heap do not weigh on the next.
#include <QApplication>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench_data.h"
#include "database/program_state.h"
#include "measure.h"
#include "window_bench_main.h"
#include "platform/forms.h"
#include "platform/scripted_ui.h"
#include "records/data_form.h"
#include "shell_timer.h"

using namespace bench;
using orvane::records::DataForm;

namespace {

constexpr int kOpens = 50;
constexpr int kMoves = 4000;
constexpr long kWarmUp = 50000;  // fills SQLite's page cache (2 MB by default)
constexpr long kWalk = 100000;

DataForm* openWindow()
{
    auto* form = new DataForm();
    if (!form->load(QString::fromLatin1(benchTable))) return nullptr;
    return form;
}

void closeWindow(DataForm* form)
{
    form->unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Figures {
    double open = 0, move = 0, shell = 0;
};

// One size, in this process: prints its table rows and a line
// "figures <rows> <open seconds> <move seconds>" for the parent.
int measureOne(long n)
{
    const std::string path = openBenchDatabase(n);
    auto& state = orvane::database::programState();
    const std::string rows = std::to_string(n);
    Figures f;

    f.open = bestOf(3, [&] {
                 for (int i = 0; i < kOpens; ++i) closeWindow(openWindow());
             }) / kOpens;

    DataForm* form = openWindow();
    if (!form) {
        std::fprintf(stderr, "the record window did not open on %s\n", path.c_str());
        return 1;
    }
    QPushButton* next = form->data1()->nextButton();
    QPushButton* previous = form->data1()->previousButton();
    // Next and Previous in turn: the same walk on either size.
    f.move = bestOf(3, [&] {
                 for (int i = 0; i < kMoves / 2; ++i) {
                     next->click();
                     previous->click();
                 }
             }) / kMoves;
    std::string script;
    for (int i = 0; i < 200; ++i) script += "SELECT * FROM Bench WHERE ID > 5 ORDER BY ID LIMIT 1;\n";
    f.shell = shellPerStatement(path, script, 200, 3);
    printRow("open a record window", rows, f.open, f.shell);
    printRow("move (Next / Previous)", rows, f.move, f.shell);

    if (n >= kWarmUp + kWalk) {
        // The walk's memory: resident size after the warm-up and after many
        // more moves, then the move to the last record.
        form->data1()->firstButton()->click();
        for (long i = 0; i < kWarmUp; ++i) next->click();
        const long early = currentRss();
        for (long i = 0; i < kWalk; ++i) next->click();
        form->data1()->lastButton()->click();
        const long late = currentRss();
        std::printf("memory of a walk of %ld moves on %s rows (after %ld): %s before, %s after\n", kWalk,
                    rows.c_str(), kWarmUp, megabytes(early).c_str(), megabytes(late).c_str());
        printGoal("walk memory growth", static_cast<double>(late - early) / (1024.0 * 1024.0), 1.0, " MB");
    }
    closeWindow(form);
    state.reset();
    std::printf("figures %ld %.9f %.9f\n", n, f.open, f.move);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return runWindowBench(argc, argv, {"Record window: cost of one operation", {10, 1000000}, "open, largest / smallest table", "move, largest / smallest table", measureOne});
}
