// libFuzzer target over the readers and writers of FoxPro's index files:
// the first byte chooses the kind (even: .cdx, odd: .idx), the rest is the
// file. It is opened the way the table opens it, checked, every tag read in
// each key type by a scan, a range and a seek, and then changed: keys
// inserted and erased and written back, and the result opened and checked
// again. An engine Error is the expected answer to a damaged file; a crash,
// a sanitizer report, another exception or a hang is a finding.
//
// Build (from the project's root):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc \
//     fuzz/fox_index_fuzz.cpp src/engine/xbase/index/cdx_file.cpp src/engine/xbase/index/idx_file.cpp \
//     src/engine/xbase/index/compact_*.cpp src/engine/xbase/index/julian_day.cpp src/engine/files/*.cpp src/engine/error.cpp \
//     src/engine/datetime.cpp src/engine/names.cpp src/engine/value.cpp -o /tmp/fox_index_fuzz
// Run (see README.md): /tmp/fox_index_fuzz -max_len=16384 -timeout=10 /tmp/fox_index_corpus fuzz/corpus/fox_index
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/error.h"
#include "engine/xbase/index/index_file.h"
#include "fuzz_files.h"

using namespace orvane::engine;
using namespace orvane::engine::xbase::index;

namespace {

std::unique_ptr<IndexFile> open(const std::string& path, bool cdx, bool writable)
{
    return cdx ? openCdx(path, writable) : openIdx(path, writable);
}

void readAll(IndexFile& file)
{
    (void)file.check(1000);
    for (auto* tag : file.tags()) {
        for (KeyType type : {KeyType::Character, KeyType::Numeric, KeyType::Date}) {
            try {
                tag->setKeyType(type);
                std::size_t n = 0;
                tag->scan([&](const KeyEntry&) { return ++n < 100000; });
                Key k;
                k.type = type;
                k.text = "M";
                k.text.resize(static_cast<std::size_t>(tag->info().keyLength), ' ');
                k.number = 7;
                tag->range(&k, nullptr, [&](const KeyEntry&) { return ++n < 200000; });
                (void)tag->contains(k);
            } catch (const Error&) {
            }
        }
    }
}

void change(IndexFile& file)
{
    for (auto* tag : file.tags()) {
        tag->setKeyType(KeyType::Character);
        Key k;
        k.text.resize(static_cast<std::size_t>(tag->info().keyLength), 'A');
        for (std::uint32_t r = 1; r <= 300; ++r) {
            k.text[0] = static_cast<char>('A' + r % 26);
            tag->insert(k, r);
        }
        for (std::uint32_t r = 1; r <= 300; r += 2) {
            k.text[0] = static_cast<char>('A' + r % 26);
            (void)tag->erase(k, r);
        }
    }
    file.flush();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const bool cdx = (data[0] & 1) == 0;
    const std::string path = fuzz_files::folder("fox_index_fuzz") + (cdx ? "/t.cdx" : "/t.idx");
    fuzz_files::put(path, data + 1, size - 1);
    try {
        auto file = open(path, cdx, false);
        readAll(*file);
    } catch (const Error&) {
        return 0;
    }
    try {
        auto file = open(path, cdx, true);
        change(*file);
    } catch (const Error&) {
    }
    try {
        auto file = open(path, cdx, false);
        readAll(*file);
    } catch (const Error&) {
    }
    return 0;
}
