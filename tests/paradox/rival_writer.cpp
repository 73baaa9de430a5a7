// A second writer for the tests of writers in two processes: it opens table
// "t" of a Paradox directory, says "ready" on standard output and acts when
// the test sends it a line.
//   addfield NAME: adds the text field NAME, then reports "ok" or "error <number>".
//   append COUNT: appends up to COUNT records one by one, saying "appending"
//                 after the first, and reports "appended <n>" with
//                 " error <number>" when a write failed and ended the run.
// Usage: paradox_rival_writer DIR addfield NAME | append COUNT
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "engine/error.h"
#include "engine/paradox/px_driver.h"
#include "engine/settings.h"

using namespace orvane::engine;

namespace {

void say(const std::string& s)
{
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: paradox_rival_writer DIR addfield NAME | append COUNT\n");
        return 2;
    }
    const std::string action = argv[2];
    try {
        auto driver = paradox::makeDriver();
        Settings settings;
        OpenRequest r;
        r.name = argv[1];
        r.kind = "Paradox 3.X";
        r.connect = "Paradox 3.X;";
        r.settings = &settings;
        auto db = driver->open(r);
        std::unique_ptr<RowSet> rows;
        if (action == "append") rows = db->openRows("t");
        say("ready");
        std::string line;
        std::getline(std::cin, line);
        if (action == "addfield") {
            try {
                db->addField("t", FieldDef{argv[3], type::Text, 8, 0});
                say("ok");
            } catch (const Error& e) {
                say("error " + std::to_string(e.number()));
            }
            return 0;
        }
        const long count = std::atol(argv[3]);
        long done = 0;
        try {
            for (; done < count; ++done) {
                rows->addNew();
                rows->setValue(0, Value::text("rival " + std::to_string(done)));
                rows->update();
                if (done == 0) say("appending");
            }
            say("appended " + std::to_string(done));
        } catch (const Error& e) {
            if (done == 0) say("appending");
            say("appended " + std::to_string(done) + " error " + std::to_string(e.number()));
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
