// A writer for the crash test: appends or updates records of table "LOG" in
// a loop and reports each completed write on standard output, until killed.
// "group" appends in groups of five (as an import does) and reports the
// writes of a group once the group has ended.
// Usage: xbase_crash_writer DIR KIND append|group|update [die:N | index-die:N | stop:N]
//   die:N        the writer kills itself (SIGKILL) at its Nth write or flush
//                of a file, first printing "K <file>" (the file it was about
//                to change), so that kills land at exact points of a change;
//   index-die:N  the same, counting the writes and flushes of index files only;
//   stop:N       after reporting write N it waits to be killed, so that the
//                kill falls between two writes.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/error.h"
#include "engine/files/file_io.h"
#include "writer_open.h"

using namespace orvane::engine;

namespace {

bool isIndexFile(const std::string& path)
{
    std::string ext = path.substr(path.rfind('.') + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "ndx" || ext == "mdx" || ext == "cdx" || ext == "ntx" || ext == "idx";
}

// The disk of a writer that dies at its Nth write or flush (of any file or
// of index files only), before it.
class DyingDisk : public files::WriteSeam {
public:
    DyingDisk(long steps, bool indexOnly) : left_(steps), indexOnly_(indexOnly) {}
    void write(int fd, const std::string& path, const void* buf, std::size_t size, std::uint64_t offset) override
    {
        step(path);
        WriteSeam::write(fd, path, buf, size, offset);
    }
    void sync(int fd, const std::string& path) override
    {
        step(path);
        WriteSeam::sync(fd, path);
    }

private:
    void step(const std::string& path)
    {
        if ((indexOnly_ && !isIndexFile(path)) || --left_ != 0) return;
        std::printf("K %s\n", path.c_str());
        std::fflush(stdout);
        ::raise(SIGKILL);
    }
    long left_;
    bool indexOnly_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: xbase_crash_writer DIR KIND append|group|update [die:N | index-die:N | stop:N]\n");
        return 2;
    }
    const std::string kill = argc == 5 ? argv[4] : "";
    const bool indexOnly = kill.rfind("index-", 0) == 0;
    const std::string what = indexOnly ? kill.substr(6) : kill;
    const long dieAt = what.rfind("die:", 0) == 0 ? std::atol(what.c_str() + 4) : 0;
    const long stopAfter = what.rfind("stop:", 0) == 0 ? std::atol(what.c_str() + 5) : 0;
    DyingDisk disk(dieAt, indexOnly);
    try {
        xbase_test::WriterDatabase w;
        xbase_test::openForWriting(w, argv[1], argv[2]);
        auto& db = w.db;
        auto rows = db->openRows("LOG");
        // The writes are counted from the loop's first.
        if (dieAt > 0) files::setWriteSeam(&disk);
        const std::string mode = argv[3];
        const bool group = mode == "group", append = group || mode == "append";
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
            if (i == stopAfter)
                for (;;) ::pause();
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%d %s\n", e.number(), e.text().c_str());
        return 1;
    }
}
