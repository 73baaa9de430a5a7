// Shared file and field helpers of the .mdx and .ntx code (see tree_file_io.h).
#include "engine/xbase/index/tree_file_io.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "engine/error.h"

namespace orvane::engine::xbase::index {

files::FileHandle openIndexFile(const std::string& path, bool writable)
{
    int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        ErrorCode code = errno == ENOENT ? ErrorCode::FileNotFound
                         : (errno == EACCES || errno == EROFS) ? ErrorCode::PermissionDenied
                                                              : ErrorCode::IoError;
        throw Error(code, "Cannot open the index file " + path + ": " + std::strerror(errno));
    }
    return files::FileHandle(fd);
}

void damagedIndex(const std::string& path, const std::string& what)
{
    throw Error(ErrorCode::DatabaseDamaged, "The index file " + path + " is damaged: " + what);
}

std::string textField(const unsigned char* p, std::size_t max)
{
    std::size_t n = 0;
    while (n < max && p[n] != 0) ++n;
    std::string s(reinterpret_cast<const char*>(p), n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string padded(const std::string& text, int length)
{
    std::string out = text.substr(0, std::size_t(length));
    out.resize(std::size_t(length), ' ');
    return out;
}

bool holdsKey(IndexTag& tag, const Key& key)
{
    bool found = false;
    tag.range(&key, &key, [&](const KeyEntry&) {
        found = true;
        return false;
    });
    return found;
}

void readOnlyIndex(const std::string& path)
{
    throw Error(ErrorCode::ReadOnly, "The index file " + path + " is open read-only");
}

std::string upperAscii(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

} // namespace orvane::engine::xbase::index
