// Checks of the page chains and counts in an Access file that mdbtools
// follows without bounds, made from the page bytes before the library reads
// them: a table definition whose next-page pointer loops or leaves the file,
// or whose counts of rows, fields and indexes are more than its pages (or the
// file) can hold, and a long value (memo, OLE) whose page chain loops. A
// damaged file of this kind would otherwise keep the library reading until
// the reader's time limit.
#pragma once

#include <cstdint>
#include <string>

namespace orvane::engine::jet {

// What is wrong with the table definition that starts at `page`, in words
// that follow "is damaged: " (empty when it can be read). `pageCount` is the
// number of whole pages in the file.
std::string tableDefinitionProblem(void* mdb, std::uint32_t page, std::uint32_t pageCount);

// Whether the page chain of the long value whose 12-byte header is at
// `header` ends inside the file without coming back to a page it has seen.
bool longValueChainEnds(void* mdb, const std::uint8_t* header, std::uint32_t pageCount);

} // namespace orvane::engine::jet
