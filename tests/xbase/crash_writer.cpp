// A writer for the crash test: appends or updates records of table "LOG" in
// a loop and reports each completed write on standard output, until killed.
// "group" appends in groups of five (as an import does) and reports the
// writes of a group once the group has ended.
// Usage: xbase_crash_writer DIR KIND append|group|update
// With XBASE_WRITER_PAUSE=MICROSECONDS in the environment it waits that long
// after each reported write, so that some kills fall between writes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/error.h"
#include "writer_open.h"

using namespace orvane::engine;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: xbase_crash_writer DIR KIND append|group|update\n");
        return 2;
    }
    try {
        xbase_test::WriterDatabase w;
        xbase_test::openForWriting(w, argv[1], argv[2]);
        auto& db = w.db;
        auto rows = db->openRows("LOG");
        const std::string mode = argv[3];
        const bool group = mode == "group", append = group || mode == "append";
        const char* pauseText = std::getenv("XBASE_WRITER_PAUSE");
        const long pause = pauseText ? std::atol(pauseText) : 0;
        if (group) rows->beginAppends();
        for (long i = 1;; ++i) {
            std::string note = "note " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 700), 'x');
            if (append) {
                rows->addNew();
                rows->setValue(0, Value::integer(i));
            } else {
                rows->moveFirst();
                rows->edit();
            }
            rows->setValue(1, Value::text("name " + std::to_string(i)));
            rows->setValue(2, Value::text(note));
            rows->update();
            if (group) {
                if (i % 5 != 0) continue;
                rows->endAppends();
                rows->beginAppends();
            }
            std::printf("%ld\n", i);
            std::fflush(stdout);
            if (pause > 0) ::usleep(static_cast<useconds_t>(pause));
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%d %s\n", e.number(), e.text().c_str());
        return 1;
    }
}
