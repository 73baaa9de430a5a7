// Helpers of the index file tests: keys of each type, the expected order of
// a tag's entries, and the dump of an index file by Perl's XBase::Index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/xbase/index/index_file.h"

namespace xbase_test {

namespace ix = orvane::engine::xbase::index;

ix::Key charKey(const std::string& text, int length);
ix::Key numKey(const std::string& decimal);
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
