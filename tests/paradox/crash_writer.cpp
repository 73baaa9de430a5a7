// A writer that the crash test kills: appends, updates and deletes records
// of a Paradox table in a loop, and prints each write once it is complete.
//   paradox_crash_writer DIR TABLE FIRST
// Lines: "A key", "U key", "D key".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/error.h"
#include "engine/paradox/px_driver.h"
#include "engine/settings.h"

using namespace orvane::engine;

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    auto driver = paradox::makeDriver();
    Settings settings;
    OpenRequest r;
    r.name = argv[1];
    r.kind = "Paradox 3.X";
    r.connect = "Paradox 3.X;";
    r.settings = &settings;
    try {
        auto db = driver->open(r);
        auto rows = db->openRows(argv[2]);
        const long first = std::atol(argv[3]);
        for (long i = first;; ++i) {
            // Keys out of order, so that keyed tables insert all over their blocks.
            const long key = first + ((i - first) * 7919) % 30000;
            rows->addNew();
            rows->setValue(0, Value::integer(key));
            rows->setValue(1, Value::text("new " + std::to_string(key)));
            rows->update();
            std::printf("A %ld\n", key);
            std::fflush(stdout);
            if (i % 3 == 0) {
                rows->edit();
                rows->setValue(1, Value::text("changed " + std::to_string(key)));
                rows->update();
                std::printf("U %ld\n", key);
                std::fflush(stdout);
            }
            if (i % 4 == 0) {
                rows->deleteCurrent();
                std::printf("D %ld\n", key);
                std::fflush(stdout);
            }
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
