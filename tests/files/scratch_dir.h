// A temporary directory for one test, removed with everything in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace files_test {

namespace fs = std::filesystem;

// Makes a uniquely named directory under the system's temporary path on construction and deletes
// it recursively on destruction, so a test's files live as long as the object. Copying is disabled
// because two owners would remove the same directory.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (fs::temp_directory_path() / "orvane-files-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in a
        // zero.
        buf.push_back(0);
        if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~ScratchDir()
    {
        // With an error_code, remove_all reports a failed removal there instead of throwing
        // filesystem_error out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path(const std::string& name = {}) const { return name.empty() ? path_.string() : (path_ / name).string(); }
    std::string withSlash() const { return path_.string() + "/"; }
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    fs::path path_;
};

} // namespace files_test
