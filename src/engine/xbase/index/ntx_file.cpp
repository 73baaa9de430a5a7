// .ntx index files: not read or written yet; a table that has one stays
// read-only (see the table's index set).
#include "engine/xbase/index/index_file.h"

#include "engine/error.h"

namespace orvane::engine::xbase::index {
namespace {

[[noreturn]] void notYet(const std::string& path)
{
    throw Error(ErrorCode::NotYetSupported, "Orvane does not read or write .ntx index files yet: " + path);
}

} // namespace

std::unique_ptr<IndexFile> openNtx(const std::string& path, bool) { notYet(path); }
void writeNtx(const std::string& path, const TagContent&) { notYet(path); }

} // namespace orvane::engine::xbase::index
