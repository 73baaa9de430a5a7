// A disk that loses power: a stand-in for the file layer's writes and syncs
// that passes writes to the files and remembers, per file, its content at
// its last sync and the writes since. At the chosen write it "cuts the
// power": that write and every later one and every sync are ignored, and
// settle() then leaves each file as a disk may after a power cut: without
// the writes since its last sync, with the last of them torn at a 512-byte
// sector boundary, or with any of their sectors kept and others lost.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/files/file_io.h"

namespace power_loss {

// Every write is a cut point in the build as it ships; the sanitizer build,
// ten times slower, cuts at every seventh, so the whole run stays within the
// tests' time limit there while the shipped build covers every point.
#if defined(__SANITIZE_ADDRESS__)
constexpr long cutStride = 7;
#else
constexpr long cutStride = 1;
#endif

struct PowerCutHappened : std::runtime_error {
    PowerCutHappened() : std::runtime_error("the power was cut") {}
};

class PowerCut : public orvane::engine::files::WriteSeam {
public:
    enum class Mode { Drop, Tear, Reorder };
    static constexpr std::uint64_t sector = 512;

    // Cuts the power at write number `cutAt` (0-based; never when negative).
    // While it lives it stands in for the file layer's writes and syncs.
    PowerCut(long cutAt, Mode mode, unsigned seed);
    ~PowerCut() override;
    PowerCut(const PowerCut&) = delete;
    PowerCut& operator=(const PowerCut&) = delete;

    void write(int fd, const std::string& path, const void* buf, std::size_t size, std::uint64_t offset) override;
    void sync(int fd, const std::string& path) override;

    // For other ways of writing (a SQLite VFS): `beforeWrite` says whether
    // the write may go ahead (false from the cut on), `wrote` records one
    // that was made, `synced` a sync, `removed` a file deleted.
    bool beforeWrite(const std::string& path);
    void wrote(const std::string& path, const void* buf, std::size_t size, std::uint64_t offset);
    void synced(const std::string& path);
    void removed(const std::string& path);

    bool cut() const { return cut_; }
    long writes() const { return writes_; }
    long syncs(const std::string& path) const;
    // Writes every file as the disk holds it after the cut.
    void settle();

private:
    struct Pending {
        std::string path;
        std::uint64_t offset;
        std::vector<std::uint8_t> data;
    };
    void remember(const std::string& path);

    long cutAt_;
    Mode mode_;
    std::mt19937 random_;
    bool cut_ = false;
    long writes_ = 0;
    std::map<std::string, std::vector<std::uint8_t>> durable_;
    std::map<std::string, bool> gone_;  // deleted before the cut
    std::map<std::string, long> syncs_;
    std::vector<Pending> pending_;
};

} // namespace power_loss
