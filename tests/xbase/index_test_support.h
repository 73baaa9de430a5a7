// Helpers of the index tests: what Perl's XBase::Index and Orvane's own
// reader see in an index file ("key|record" lines or dumped keys in index
// order), and keys of each type for the format tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/xbase/index/index_file.h"

namespace xbase_test {

// Character keys as their bytes, numbers as Perl prints them (%.15g).
std::string keyText(const orvane::engine::xbase::index::Key& k);
std::vector<std::string> tagLines(orvane::engine::xbase::index::IndexTag& tag);
// The lines of the one tag of a one-key file ("-") or of TAG, through index_dump.pl.
std::vector<std::string> perlIndexLines(const std::string& file, const std::string& tag = "-",
                                        const std::string& type = {});
// The same lines of a compact .idx, through compact_idx_dump.pl (TYPE C, N or D).
std::vector<std::string> perlCompactIdxLines(const std::string& file, const std::string& type);
// An .ndx file without keys, as a test sets one beside a table.
void emptyNdx(const std::string& path, const std::string& expression, orvane::engine::xbase::index::KeyType type,
              int keyLength, bool unique = false);
// Every tag of the file at `path` through Orvane's reader, by its tag name;
// `type` tells the FoxPro files, which do not record it, what their keys are.
std::vector<std::string> orvaneIndexLines(const std::string& path, const std::string& tag = {},
                                          orvane::engine::xbase::index::KeyType type =
                                              orvane::engine::xbase::index::KeyType::Character);


namespace ix = orvane::engine::xbase::index;

ix::Key charKey(const std::string& text, int length);
ix::Key numKey(const std::string& decimal);
ix::Key numberKey(double value);  // the value only, as the FoxPro and .ndx keys need
ix::Key dateKey(int year, int month, int day);  // number: the Julian day

// Every entry of a tag through IndexTag::scan.
std::vector<ix::KeyEntry> scanAll(ix::IndexTag& tag);

struct DumpedKey {
    std::string hex;
    std::uint32_t record = 0;
    friend bool operator==(const DumpedKey&, const DumpedKey&) = default;
};
// "K" lines of index_dump.pl for `tag` ("-" for one-key files); fails the
// test when the judge reports an error.
std::vector<DumpedKey> perlKeys(const std::string& file, const std::string& tag, const std::string& type = {});
std::vector<std::string> perlTags(const std::string& file);
std::string hexOf(const std::string& bytes);

} // namespace xbase_test
