// Files of the fuzz targets that read files: one temporary folder per run
// of a target, and each input written whole into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz_files {

// A folder made once for the run: /tmp/<stem>_XXXXXX.
inline const std::string& folder(const char* stem)
{
    static const std::string dir = [stem] {
        std::string pattern = std::string("/tmp/") + stem + "_XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        if (!made) std::abort();
        return std::string(made);
    }();
    return dir;
}

inline void put(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

} // namespace fuzz_files
