// Where the bytes of a Btrieve file come from: the file itself, or memory
// (fuzzing and tests). Reads are bounded; a short read is the caller's to judge.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/files/file_io.h"

namespace orvane::engine::btrieve {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes at `offset`; returns how many were read.
    virtual std::size_t read(std::uint64_t offset, std::uint8_t* buf, std::size_t size) = 0;
    virtual std::uint64_t size() const = 0;
    // The file's name, for error texts.
    virtual const std::string& name() const = 0;
};

class FileSource : public ByteSource {
public:
    // Opens `path` for reading; FileNotFound or PermissionDenied naming it.
    explicit FileSource(std::string path);
    std::size_t read(std::uint64_t offset, std::uint8_t* buf, std::size_t size) override;
    std::uint64_t size() const override { return size_; }
    const std::string& name() const override { return path_; }

private:
    std::string path_;
    files::FileHandle fd_;
    std::uint64_t size_ = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(std::span<const std::uint8_t> bytes, std::string name) : bytes_(bytes), name_(std::move(name)) {}
    std::size_t read(std::uint64_t offset, std::uint8_t* buf, std::size_t size) override;
    std::uint64_t size() const override { return bytes_.size(); }
    const std::string& name() const override { return name_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::string name_;
};

// Little-endian reads from a buffer the caller has bounds-checked.
inline std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t u32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// Btrieve keeps 32-bit counts and pointers as two 16-bit words, high word first.
inline std::uint32_t swappedU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(u16(p)) << 16 | u16(p + 2);
}

} // namespace orvane::engine::btrieve
