// Which database files this process has open, so that repair can refuse a
// file in use. Drivers hold an OpenFileClaim for as long as a file is open.
#pragma once

#include <string>

namespace orvane::engine {

class OpenFileClaim {
public:
    OpenFileClaim() = default;
    explicit OpenFileClaim(const std::string& path);
    ~OpenFileClaim();
    OpenFileClaim(OpenFileClaim&& other) noexcept;
    OpenFileClaim& operator=(OpenFileClaim&& other) noexcept;
    OpenFileClaim(const OpenFileClaim&) = delete;
    OpenFileClaim& operator=(const OpenFileClaim&) = delete;
    void release();

    // Whether any claim on this path (compared by its canonical form) is held.
    static bool isOpen(const std::string& path);

private:
    std::string key_;
};

// The canonical form of a path (symbolic links resolved) where it exists,
// else the path made absolute.
std::string canonicalPath(const std::string& path);

} // namespace orvane::engine
