// A writer that the crash test kills: appends, updates and deletes records
// of a Paradox table in a loop, and prints each write once it is complete.
//   paradox_crash_writer DIR TABLE FIRST [moves]
// With "moves", every record is appended and then moved to a new key, and
// nothing else is written.
// Lines: "A key", "U key", "K key newkey" (an update that changes the key),
// "D key".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/error.h"
#include "engine/paradox/px_driver.h"
#include "engine/settings.h"

using namespace orvane::engine;

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) return 2;
    const bool movesOnly = argc == 5 && std::string(argv[4]) == "moves";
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
            long key = first + ((i - first) * 7919) % 30000;
            rows->addNew();
            rows->setValue(0, Value::integer(key));
            rows->setValue(1, Value::text("new " + std::to_string(key)));
            rows->update();
            std::printf("A %ld\n", key);
            std::fflush(stdout);
            if (!movesOnly && i % 3 == 0) {
                rows->edit();
                rows->setValue(1, Value::text("changed " + std::to_string(key)));
                rows->update();
                std::printf("U %ld\n", key);
                std::fflush(stdout);
            }
            if (movesOnly || i % 5 == 0) {
                // A new key moves the record in a keyed table: killed in
                // between, the table must still hold it.
                const long moved = key + 50000;
                rows->edit();
                rows->setValue(0, Value::integer(moved));
                rows->update();
                std::printf("K %ld %ld\n", key, moved);
                std::fflush(stdout);
                key = moved;
            }
            if (!movesOnly && i % 4 == 0) {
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
