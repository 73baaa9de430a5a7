// libFuzzer target over the .mdx and .ntx index readers and writers: the
// first byte picks the format (even: .mdx, odd: .ntx), the rest is the file.
// It is opened and checked, every tag scanned and searched, then opened for
// writing, changed key by key and flushed, and read again. An engine Error
// is the expected answer to a damaged file; a crash, a sanitizer report,
// another exception or a hang is a finding.
//
// Build (from the project's root):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc \
//     fuzz/index_fuzz.cpp src/engine/xbase/index/mdx_*.cpp src/engine/xbase/index/ntx_*.cpp \
//     src/engine/xbase/index/tree_*.cpp src/engine/xbase/index/julian_day.cpp \
//     src/engine/files/*.cpp src/engine/error.cpp src/engine/decimal_text.cpp src/engine/datetime.cpp \
//     src/engine/value.cpp src/engine/names.cpp -o /tmp/index_fuzz
// Run (see README.md): /tmp/index_fuzz -max_len=20000 -timeout=10 /tmp/index_corpus fuzz/corpus/index
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/error.h"
#include "engine/xbase/index/index_file.h"

using namespace orvane::engine;
using namespace orvane::engine::xbase::index;

namespace {

const std::string& folder()
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/index_fuzz_XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made) std::abort();
        return std::string(made);
    }();
    return dir;
}

Key keyFor(const TagInfo& info, int i)
{
    Key k;
    k.type = info.type;
    switch (info.type) {
    case KeyType::Numeric:
        k.text = std::to_string(i * 37 % 101 - 50);
        k.number = std::stod(k.text);
        break;
    case KeyType::Date:
        k.text = "20010" + std::to_string(1 + i % 9) + "15";
        k.number = 2451925 + i;
        break;
    default:
        k.text = std::string(1, char('A' + i % 26));
        k.text.resize(size_t(info.keyLength > 0 ? info.keyLength : 1), ' ');
    }
    return k;
}

void readAll(IndexFile& file)
{
    file.check(1000);
    for (IndexTag* tag : file.tags()) {
        long seen = 0;
        tag->scan([&](const KeyEntry&) { return ++seen < 100000; });
        Key low = keyFor(tag->info(), 3), high = keyFor(tag->info(), 9);
        tag->range(&low, &high, [&](const KeyEntry&) { return ++seen < 200000; });
        tag->contains(low);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    bool mdx = data[0] % 2 == 0;
    std::string path = folder() + (mdx ? "/t.mdx" : "/t.ntx");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    auto open = [&](bool writable) { return mdx ? openMdx(path, writable) : openNtx(path, writable); };
    try {
        readAll(*open(false));
        auto file = open(true);
        for (IndexTag* tag : file->tags()) {
            for (int i = 0; i < 40; ++i) {
                try {
                    tag->insert(keyFor(tag->info(), i), std::uint32_t(1000 + i));
                } catch (const Error& e) {
                    if (e.code() != ErrorCode::DuplicateValue) throw;
                }
            }
            for (int i = 0; i < 20; ++i) tag->erase(keyFor(tag->info(), i), std::uint32_t(1000 + i));
        }
        file->flush();
        readAll(*open(false));
    } catch (const Error&) {
    }
    return 0;
}
