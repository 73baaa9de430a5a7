// A second writer for the tests of writers in two processes: it opens table
// "T" of a dBase III directory, says so on standard output and then acts
// each time the test sends it a line, reporting "ok" or "error <number>".
//   addfield NAME: on the first line, adds the Long Integer field NAME.
//   hold: appends a record inside a group of appends (the table stays locked)
//         and reports "holding"; on the first line ends the group, on the
//         second appends one more record.
// Usage: xbase_rival_writer DIR addfield NAME | hold
#include <cstdio>
#include <iostream>
#include <string>

#include "engine/error.h"
#include "writer_open.h"

using namespace orvane::engine;

namespace {

void say(const std::string& s)
{
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
}

void waitForLine()
{
    std::string line;
    std::getline(std::cin, line);
}

template <class F> void report(F&& f)
{
    try {
        f();
        say("ok");
    } catch (const Error& e) {
        say("error " + std::to_string(e.number()));
    }
}

void appendOne(RowSet& rows)
{
    rows.addNew();
    rows.setValue(0, Value::text("rival"));
    rows.update();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: xbase_rival_writer DIR addfield NAME | hold\n");
        return 2;
    }
    try {
        xbase_test::WriterDatabase w;
        xbase_test::openForWriting(w, argv[1], "dBase III");
        auto& db = w.db;
        const std::string mode = argv[2];
        if (mode == "addfield" && argc == 4) {
            say("ready");
            waitForLine();
            report([&] { db->addField("T", {argv[3], type::Long, 0, 0}); });
        } else if (mode == "hold") {
            auto rows = db->openRows("T");
            rows->beginAppends();
            appendOne(*rows);
            say("holding");
            waitForLine();
            report([&] { rows->endAppends(); });
            waitForLine();
            report([&] { appendOne(*rows); });
        } else {
            return 2;
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%d %s\n", e.number(), e.text().c_str());
        return 1;
    }
    return 0;
}
