// Helpers of the index tests: what Perl's XBase::Index and Orvane's own
// reader see in an index file, as "key|record" lines in index order.
#pragma once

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
// An .ndx file without keys, as a test sets one beside a table.
void emptyNdx(const std::string& path, const std::string& expression, orvane::engine::xbase::index::KeyType type,
              int keyLength, bool unique = false);
// Every tag of the file at `path` through Orvane's reader, by its tag name.
std::vector<std::string> orvaneIndexLines(const std::string& path, const std::string& tag = {});

} // namespace xbase_test
