// libFuzzer target: the Btrieve page reader and dictionary reader. The first
// byte chooses: even, the rest is one data file, read record by record in
// both directions and decoded into its key fields (and its first records
// into a field of every Btrieve type and size); odd, the rest is a
// dictionary (two 32-bit lengths, then FILE.DDF, FIELD.DDF and INDEX.DDF)
// whose tables are read. Whatever the bytes, the only answer to bad input
// is an engine Error: never a crash, a bad read, another exception or a hang.
//
// Build (from the project's root):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
//     -Isrc fuzz/btrieve_fuzz.cpp src/engine/btrieve/*.cpp src/engine/files/*.cpp \
//     src/engine/error.cpp src/engine/value.cpp src/engine/schema.cpp src/engine/names.cpp \
//     src/engine/rowset.cpp src/engine/open_files.cpp src/engine/settings.cpp src/engine/expr/*.cpp \
//     src/engine/datetime.cpp src/engine/value_text.cpp src/engine/value_rules.cpp \
//     src/engine/driver.cpp src/engine/database.cpp src/engine/decimal_text.cpp -o /tmp/btrieve_fuzz
// Run with the kept seeds (a few sample files and dictionaries):
//   mkdir -p /tmp/btrieve_corpus
//   /tmp/btrieve_fuzz -max_len=65536 -timeout=10 -max_total_time=1800 /tmp/btrieve_corpus fuzz/corpus/btrieve
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/btrieve/btrieve_file.h"
#include "engine/btrieve/btrieve_table.h"
#include "engine/btrieve/btrieve_types.h"
#include "engine/btrieve/code_page.h"
#include "engine/btrieve/dictionary.h"
#include "engine/error.h"

using namespace orvane::engine;
using namespace orvane::engine::btrieve;

namespace {

void readDataFile(std::span<const std::uint8_t> bytes)
{
    BtrieveFile file(std::make_unique<MemorySource>(bytes, "fuzz.dat"));
    TableSchema schema = keySchema(file.info());
    const CodePage& cp = CodePage::get(437);
    std::vector<Column> everyType;
    for (int type = 0; type <= 21; ++type)
        for (std::uint32_t size : {1u, 2u, 3u, 4u, 8u, 10u, 16u, 31u})
            everyType.push_back(makeColumn("F", type, size % 5, size, static_cast<int>(size % 7), false));
    std::vector<std::uint8_t> record;
    Value v;
    int n = 0;
    for (auto pos = file.first(); pos && n < 100000; pos = file.next(*pos), ++n) {
        file.readRecord(*pos, record);
        for (const auto& c : schema.columns) decodeColumn(c, record.data(), record.size(), cp, v);
        if (n < 16)
            for (const auto& c : everyType) decodeColumn(c, record.data(), record.size(), cp, v);
    }
    n = 0;
    for (auto pos = file.last(); pos && n < 2000; pos = file.previous(*pos), ++n) file.holdsRecord(*pos);
}

void readDictionaryFiles(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 8) return;
    std::uint32_t a, b;
    std::memcpy(&a, bytes.data(), 4);
    std::memcpy(&b, bytes.data() + 4, 4);
    bytes = bytes.subspan(8);
    a = a % (bytes.size() + 1);
    b = b % (bytes.size() - a + 1);
    auto file = std::make_unique<MemorySource>(bytes.subspan(0, a), "FILE.DDF");
    auto field = std::make_unique<MemorySource>(bytes.subspan(a, b), "FIELD.DDF");
    auto index = std::make_unique<MemorySource>(bytes.subspan(a + b), "INDEX.DDF");
    auto tables = readDictionary(std::move(file), std::move(field), std::move(index), "/nonexistent-orvane-fuzz",
                                 CodePage::get(866));
    volatile std::size_t seen = 0;
    for (const auto& t : tables) seen = seen + t.schema.columns.size() + t.schema.indexes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    try {
        if (data[0] & 1) readDictionaryFiles(bytes);
        else readDataFile(bytes);
    } catch (const Error&) {
        // the expected answer to bad input
    }
    return 0;
}
