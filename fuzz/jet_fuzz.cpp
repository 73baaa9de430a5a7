// libFuzzer target over the Jet driver's open and read paths: the input is
// written as an Access file and opened the way Orvane opens one (reader
// process, catalogue, fields, indexes, row sets moved every way, bookmarks).
// A crash or hang of mdbtools inside the reader must come back as an Error;
// anything that brings this process down is a finding.
//
// Build (from the project's root; the reader is built with AddressSanitizer
// too, so its own faults stop it and show up as damaged-file errors):
//
//   clang++ -std=c++20 -g -O1 -fsanitize=address -Isrc $(pkg-config --cflags libmdb) \
//     src/engine/jet/reader/*.cpp src/engine/jet/wire.cpp src/engine/error.cpp src/engine/names.cpp \
//     src/engine/schema.cpp src/engine/value.cpp $(pkg-config --libs libmdb) -lz -o /tmp/orvane-jet-reader
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address -Isrc \
//     -DORVANE_JET_READER_BUILD='"/tmp/orvane-jet-reader"' fuzz/jet_fuzz.cpp \
//     $(ls src/engine/*.cpp | grep -v -e engine.cpp -e builtin_drivers.cpp) src/engine/expr/*.cpp \
//     src/engine/jet/wire.cpp src/engine/jet/reader_client.cpp src/engine/jet/jet_database.cpp \
//     src/engine/jet/jet_rowset.cpp -o /tmp/jet_fuzz
//   mkdir -p /tmp/jet_corpus && cp tests/data/access/*.mdb tests/data/access/*.accdb /tmp/jet_corpus/
//   /tmp/jet_fuzz -max_len=600000 -timeout=30 -rss_limit_mb=4096 /tmp/jet_corpus
//
// With -DJET_FUZZ_IN_PROCESS (and $(ls src/engine/jet/reader/*.cpp | grep -v
// reader_main) plus $(pkg-config --cflags --libs libmdb) -lz on the command line
// of the second build, without the driver's files) the target runs
// the reader's own code in this process instead, to find faults in it under
// the sanitizer; crashes inside mdbtools then stop the run and are expected
// (run with -fork=1 -ignore_crashes=1 and read the stacks).
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "engine/error.h"
#include "engine/settings.h"

#ifdef JET_FUZZ_IN_PROCESS
#include "engine/jet/reader/jet_file.h"
#else
#include "engine/driver.h"
#include "engine/jet/jet_database.h"
#include "engine/jet/jet_rowset.h"
#include "engine/jet/reader_client.h"
#endif

using namespace orvane::engine;

namespace {

std::string inputPath()
{
    static const std::string path = "/tmp/jet_fuzz_input_" + std::to_string(::getpid()) + ".mdb";
    return path;
}

bool writeInput(const uint8_t* data, size_t size)
{
    int fd = ::open(inputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t w = ::write(fd, data + done, size - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    ::close(fd);
    return done == size;
}

volatile std::size_t sink = 0;
void keep(std::size_t n) { sink = sink + n; }

#ifdef JET_FUZZ_IN_PROCESS
void exercise()
{
    jet::JetFile file(inputPath());
    int tables = 0;
    for (const auto& t : file.tables()) {
        if (++tables > 8) break;
        try {
            keep(file.fields(t.name).size());
            keep(file.indexes(t.name).size());
            auto c = file.openCursor(t.name);
            auto first = c->first(300, 1 << 20);
            keep(first.size());
            if (!first.empty()) {
                keep(c->after(first.back().key, 50, 1 << 20).size());
                keep(c->before(first.back().key, 50, 1 << 20).size());
                keep(c->atKey(first.front().key).has_value());
            }
            keep(c->last(20, 1 << 20).size());
            for (const auto& f : c->fields())
                if (f.attributes & (attr::Attachment | attr::MultiValued))
                    keep(file.openValues(t.name, f.name)->first(50, 1 << 20).size());
        } catch (const Error&) {
        }
    }
}
#else
void exercise()
{
    static Settings settings = [] {
        Settings s;
        s.set("Jet", "ReaderTimeout", "10");
        return s;
    }();
    auto reader = jet::ReaderClient::start(inputPath(), &settings);
    jet::JetDatabase db(reader, inputPath());
    int tables = 0;
    for (const auto& t : db.tables()) {
        if (++tables > 8) break;
        try {
            keep(db.fields(t.name).size());
            keep(db.indexes(t.name).size());
            auto rows = db.openRows(t.name);
            int n = 0;
            std::string mark;
            for (; !rows->atEnd() && n < 300; rows->moveNext(), ++n) {
                for (std::size_t i = 0; i < rows->fields().size(); ++i) keep(static_cast<std::size_t>(rows->value(static_cast<int>(i)).kind()));
                if (n == 1) mark = rows->bookmark();
            }
            rows->moveLast();
            for (int k = 0; k < 5 && !rows->atStart(); ++k) rows->movePrevious();
            if (!mark.empty()) rows->setBookmark(mark);
            try {
                rows->edit();
            } catch (const Error&) {
            }
            for (const auto& f : rows->fields()) {
                if (!(f.attributes & (attr::Attachment | attr::MultiValued))) continue;
                auto values = db.openValues(t.name, f.name);
                for (int k = 0; !values->atEnd() && k < 50; values->moveNext(), ++k)
                    keep(static_cast<std::size_t>(values->value(values->fieldIndex("Record")).kind()));
            }
        } catch (const Error&) {
        }
    }
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!writeInput(data, size)) return 0;
    try {
        exercise();
    } catch (const Error&) {
    }
    return 0;
}
