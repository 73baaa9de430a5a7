// .cdx index files: not read or written yet; a table that has one stays
// read-only (see the table's index set).
#include "engine/xbase/index/index_file.h"

#include "engine/error.h"

namespace orvane::engine::xbase::index {
namespace {

[[noreturn]] void notYet(const std::string& path)
{
    throw Error(ErrorCode::NotYetSupported, "Orvane does not read or write .cdx index files yet: " + path);
}

} // namespace

std::unique_ptr<IndexFile> openCdx(const std::string& path, bool) { notYet(path); }
void writeCdx(const std::string& path, const std::vector<TagContent>&) { notYet(path); }

} // namespace orvane::engine::xbase::index
