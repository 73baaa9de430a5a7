// libFuzzer target over the xBase table and memo readers: the input is split
// into a .dbf and a memo file (the first two bytes give the length of the
// .dbf part, the rest is the memo), written into a folder and opened the way
// the driver opens a table; every record is then read by a scan, forwards and
// backwards. An engine Error is the expected answer to a damaged file; a
// crash, a sanitizer report, another exception or a hang is a finding.
//
// Build (from the project's root):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc \
//     -DORVANE_VERSION='"fuzz"' fuzz/xbase_fuzz.cpp src/engine/xbase/*.cpp src/engine/files/*.cpp \
//     $(ls src/engine/*.cpp | grep -v -e engine.cpp -e builtin_drivers.cpp) src/engine/expr/*.cpp \
//     -o /tmp/xbase_fuzz
// Run (see README.md): /tmp/xbase_fuzz -max_len=8192 -timeout=10 /tmp/xbase_corpus fuzz/corpus/xbase
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/error.h"
#include "engine/xbase/xbase_table.h"
#include "fuzz_files.h"

using namespace orvane::engine;
using namespace orvane::engine::xbase;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    std::size_t dbfSize = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
    const std::uint8_t* dbf = data + 2;
    const std::uint8_t* memo = dbf + dbfSize;
    std::size_t memoSize = size - 2 - dbfSize;
    const std::string& dir = fuzz_files::folder("xbase_fuzz");
    fuzz_files::put(dir + "/t.dbf", dbf, dbfSize);
    // Both names, so that dBase and FoxPro headers each find their memo file.
    fuzz_files::put(dir + "/t.dbt", memo, memoSize);
    fuzz_files::put(dir + "/t.fpt", memo, memoSize);

    TableOptions options;
    options.readOnly = true;  // reading only: nothing a reader does may need more
    options.showDeleted = (size & 1) != 0;
    try {
        XbaseTable table(dir + "/t.dbf", "t", options);
        volatile std::size_t seen = 0;
        table.scan([&](const Record& r) {
            seen = seen + r.values.size();
            return true;
        });
        std::uint32_t n = table.refreshCount();
        for (auto r = table.seekBackward(n); r; r = table.seekBackward(XbaseTable::keyNumber(r->key) - 1)) seen = seen + 1;
        for (std::uint32_t i = 0; i <= n + 1 && i < 64; ++i)
            if (auto r = table.read(i)) seen = seen + r->values.size();
    } catch (const Error&) {
        // A clear error is the right answer to a damaged file.
    }
    return 0;
}
