// libFuzzer target: feeds bytes as a whole database file image to the page
// reader that repair uses, and walks everything it can find in it (schema,
// every root it names, the free list, unreached leaves). It must never read
// out of bounds, loop or crash, whatever the bytes are.
//
// Build (from the project's root):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     fuzz/page_reader_fuzz.cpp src/engine/native/page_reader.cpp \
//     src/engine/native/page_record.cpp src/engine/native/page_btree.cpp \
//     -o page_reader_fuzz
// Run, with a few real files as the starting corpus:
//   mkdir -p corpus && cp some/*.db corpus/ && ./page_reader_fuzz -max_len=65536 corpus
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/native/page_btree.h"
#include "engine/native/page_reader.h"
#include "engine/native/page_record.h"

using namespace orvane::engine::native::page;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemorySource source(std::span<const std::uint8_t>(data, size));
    PageReader reader(source);
    if (!reader.valid()) return 0;

    volatile std::uint64_t seen = 0;  // keeps the work from being optimised away
    BtreeWalker walker(reader);
    std::vector<std::int64_t> roots;
    walker.walkTable(1, [&](TableRow& row) {
        if (row.values.size() >= 4 && row.values[3].kind == RecordValue::Kind::Integer)
            roots.push_back(row.values[3].integer);
        seen = seen + row.values.size();
        return true;
    });
    for (std::int64_t root : roots) {
        if (root <= 0 || root > 0xFFFFFFFF) continue;
        // Try each root both ways: the bytes decide what it really is.
        walker.walkTable(std::uint32_t(root), [&](TableRow& row) {
            seen = seen + row.values.size();
            return true;
        });
        walker.walkIndex(std::uint32_t(root), [&](std::vector<RecordValue>& values) {
            seen = seen + values.size();
            return true;
        });
    }
    walker.markFreelist();
    std::vector<TableRow> rows;
    for (std::uint32_t page : walker.unusedTableLeaves()) {
        std::uint64_t lost = 0;
        if (walker.readLeafRows(page, rows, lost)) seen = seen + rows.size() + lost;
    }

    // The record decoder on its own, over the raw bytes.
    std::vector<RecordValue> values;
    if (decodeRecord(std::span<const std::uint8_t>(data, size), values)) seen = seen + values.size();
    return 0;
}
