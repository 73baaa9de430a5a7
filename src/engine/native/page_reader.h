// A bounds-checked reader of SQLite database file images, page by page, for
// repair: it reads what SQLite itself refuses to read, so it must assume that
// every byte of the file may be wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane::engine::native::page {

// Where the bytes of a database image come from.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies `n` bytes at `offset`; false when they are not all there.
    virtual bool read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const = 0;
};

class MemorySource final : public PageSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

// Reads an open file descriptor with pread; does not own or close it.
class FileSource final : public PageSource {
public:
    explicit FileSource(int fd);
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override;

private:
    int fd_;
    std::uint64_t size_ = 0;
};

// The fields of the 100-byte file header that repair uses.
struct DatabaseHeader {
    std::uint32_t pageSize = 0;
    std::uint32_t usableSize = 0;      // page size less the reserved bytes at each page's end
    std::uint32_t pageCountInHeader = 0;  // 0 when the header's count is not valid
    std::uint32_t firstFreelistTrunk = 0;
    std::uint32_t freelistCount = 0;
    std::uint32_t largestRootPage = 0;  // non-zero: auto-vacuum, with pointer-map pages
    bool incrementalVacuum = false;
    std::uint32_t textEncoding = 1;     // 1 UTF-8, 2 UTF-16le, 3 UTF-16be
    std::uint32_t userVersion = 0;
    std::uint32_t applicationId = 0;
    bool walMode = false;
};

std::uint32_t readBigEndian32(const std::uint8_t* p);
std::uint16_t readBigEndian16(const std::uint8_t* p);

class PageReader {
public:
    explicit PageReader(const PageSource& source);

    // Whether the file starts with a usable SQLite header; nothing else can
    // be read when it does not.
    bool valid() const { return valid_; }
    const DatabaseHeader& header() const { return header_; }
    // Pages that are really in the file (a truncated file has fewer than its
    // header says; the last partial page does not count).
    std::uint32_t pageCount() const { return pageCount_; }
    std::uint32_t usableSize() const { return header_.usableSize; }

    // Copies page `number` (1-based); false when it is outside the file.
    bool readPage(std::uint32_t number, std::vector<std::uint8_t>& out) const;

    // Pages that never hold b-tree content: pointer-map pages of an
    // auto-vacuum file and the page holding SQLite's lock bytes.
    bool isPointerMapPage(std::uint32_t number) const;
    bool isLockBytePage(std::uint32_t number) const;

private:
    const PageSource& source_;
    DatabaseHeader header_;
    std::uint32_t pageCount_ = 0;
    bool valid_ = false;
};

} // namespace orvane::engine::native::page
