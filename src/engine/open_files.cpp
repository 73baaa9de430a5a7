// The process-wide set of open database files.
#include "engine/open_files.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace orvane::engine {
namespace {

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, int>& registry()
{
    static std::map<std::string, int> r;
    return r;
}

} // namespace

std::string canonicalPath(const std::string& path)
{
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    if (ec) return std::filesystem::absolute(path, ec).lexically_normal().string();
    return p.string();
}

OpenFileClaim::OpenFileClaim(const std::string& path) : key_(canonicalPath(path))
{
    std::lock_guard lock(registryMutex());
    ++registry()[key_];
}

OpenFileClaim::~OpenFileClaim() { release(); }

OpenFileClaim::OpenFileClaim(OpenFileClaim&& other) noexcept : key_(std::move(other.key_)) { other.key_.clear(); }

OpenFileClaim& OpenFileClaim::operator=(OpenFileClaim&& other) noexcept
{
    if (this != &other) {
        release();
        key_ = std::move(other.key_);
        other.key_.clear();
    }
    return *this;
}

void OpenFileClaim::release()
{
    if (key_.empty()) return;
    std::lock_guard lock(registryMutex());
    auto it = registry().find(key_);
    if (it != registry().end() && --it->second <= 0) registry().erase(it);
    key_.clear();
}

bool OpenFileClaim::isOpen(const std::string& path)
{
    std::lock_guard lock(registryMutex());
    return registry().count(canonicalPath(path)) != 0;
}

} // namespace orvane::engine
