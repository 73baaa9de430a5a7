// Reading the header and the pages of a SQLite file image without trusting it.
#include "engine/native/page_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane::engine::native::page {

namespace {
constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with its terminating zero
constexpr std::uint64_t kLockByteOffset = 0x40000000;
} // namespace

std::uint32_t readBigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint16_t readBigEndian16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }

bool MemorySource::read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const
{
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    if (n) std::memcpy(out, bytes_.data() + offset, n);
    return true;
}

FileSource::FileSource(int fd) : fd_(fd)
{
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) size_ = std::uint64_t(st.st_size);
}

bool FileSource::read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const
{
    if (offset > size_ || n > size_ - offset) return false;
    std::size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd_, out + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += std::size_t(got);
    }
    return true;
}

PageReader::PageReader(const PageSource& source) : source_(source)
{
    std::uint8_t h[100];
    if (!source_.read(0, h, sizeof h)) return;
    if (std::memcmp(h, kMagic, 16) != 0) return;

    std::uint32_t pageSize = readBigEndian16(h + 16);
    if (pageSize == 1) pageSize = 65536;
    // A power of two from 512 to 65536.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return;
    std::uint32_t reserved = h[20];
    if (pageSize - reserved < 480) return;

    header_.pageSize = pageSize;
    header_.usableSize = pageSize - reserved;
    header_.walMode = h[18] == 2 && h[19] == 2;
    // The page count is valid only when the change counter matches the
    // version-valid-for number (older writers did not keep it).
    std::uint32_t inHeader = readBigEndian32(h + 28);
    if (inHeader != 0 && readBigEndian32(h + 24) == readBigEndian32(h + 92)) header_.pageCountInHeader = inHeader;
    header_.firstFreelistTrunk = readBigEndian32(h + 32);
    header_.freelistCount = readBigEndian32(h + 36);
    header_.largestRootPage = readBigEndian32(h + 52);
    std::uint32_t encoding = readBigEndian32(h + 56);
    header_.textEncoding = (encoding >= 1 && encoding <= 3) ? encoding : 1;
    header_.userVersion = readBigEndian32(h + 60);
    header_.incrementalVacuum = readBigEndian32(h + 64) != 0;
    header_.applicationId = readBigEndian32(h + 68);

    std::uint64_t inFile = source_.size() / pageSize;
    if (inFile > 0xFFFFFFFEu) inFile = 0xFFFFFFFEu;
    pageCount_ = std::uint32_t(inFile);
    // Pages past the header's count are left over from before a truncation
    // that did not finish; they are not part of the database.
    if (header_.pageCountInHeader != 0 && header_.pageCountInHeader < pageCount_)
        pageCount_ = header_.pageCountInHeader;
    valid_ = pageCount_ >= 1;
}

bool PageReader::readPage(std::uint32_t number, std::vector<std::uint8_t>& out) const
{
    if (!valid_ || number == 0 || number > pageCount_) return false;
    out.resize(header_.pageSize);
    return source_.read(std::uint64_t(number - 1) * header_.pageSize, out.data(), out.size());
}

bool PageReader::isPointerMapPage(std::uint32_t number) const
{
    if (!valid_ || header_.largestRootPage == 0 || number < 2) return false;
    // The first pointer-map page is page 2; each one describes the U/5 pages
    // that follow it.
    // A pointer-map page that would fall on the lock-byte page moves to the
    // page after it.
    std::uint32_t span = header_.usableSize / 5 + 1;
    if (isLockBytePage(number)) return false;
    if ((number - 2) % span == 0) return true;
    return number > 2 && isLockBytePage(number - 1) && (number - 3) % span == 0;
}

bool PageReader::isLockBytePage(std::uint32_t number) const
{
    return valid_ && std::uint64_t(number) == kLockByteOffset / header_.pageSize + 1;
}

} // namespace orvane::engine::native::page
