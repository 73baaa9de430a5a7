// Header checks of SQLite database files.
#include "engine/native/file_checks.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#include "engine/error.h"

namespace orvane::engine::native {
namespace {

// Turns away an unusable database file by looking at its path, its file status and its first 100
// bytes. checkDatabaseFile moves from general tests to specific ones, and the first that fails
// throws. The order matters because later tests lean on earlier ones: header fields are decoded
// only once 100 bytes are known to be present, and the page count is weighed against the file size
// only once the page size is known to be valid.
constexpr char magic[] = "SQLite format 3";  // with its terminating zero: 16 bytes

// Most significant byte first, as SQLite stores header numbers: 0x10 0x00 gives 4096. The result
// holds at most four bytes.
std::uint32_t bigEndian(const std::uint8_t* p, int n)
{
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

bool isSqliteHeader(std::span<const std::uint8_t> h)
{
    return h.size() >= 16 && std::memcmp(h.data(), magic, 16) == 0;
}

void checkDatabaseFile(const std::string& path)
{
    if (path.empty()) fail(ErrorCode::FileNotFound, "No database file was named.");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(ErrorCode::FileNotFound, "Could not find the file " + quote(path) + ".");
    if (S_ISDIR(st.st_mode)) fail(ErrorCode::IsDirectory, "The name " + quote(path) + " is a directory, not a database file.");
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(ErrorCode::PermissionDenied, "The file " + quote(path) + " cannot be read: permission denied.");
    std::vector<std::uint8_t> h(100);
    in.read(reinterpret_cast<char*>(h.data()), static_cast<std::streamsize>(h.size()));
    // Keeps only the bytes really read, so a 40-byte file with the right magic is reported as
    // truncated instead of being judged on the zeros the vector started with.
    h.resize(static_cast<std::size_t>(in.gcount()));
    if (!isSqliteHeader(h)) fail(ErrorCode::NotADatabase, "The file " + quote(path) + " is not a database that Orvane can open.");
    if (h.size() < 100)
        fail(ErrorCode::DatabaseDamaged, "The database " + quote(path) + " is truncated: its header is incomplete.");
    std::uint32_t pageSize = bigEndian(&h[16], 2);
    // 65536 does not fit in two bytes, so the format stores it as 1.
    if (pageSize == 1) pageSize = 65536;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, but 1000 & 999 is
    // 992.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        fail(ErrorCode::DatabaseDamaged, "The database " + quote(path) + " is damaged: its page size is not valid.");
    // The page count is valid when the change counter matches the "valid for" number.
    bool countValid = bigEndian(&h[24], 4) == bigEndian(&h[92], 4);
    std::uint64_t pages = bigEndian(&h[28], 4);
    // SQLite may still have to bring the file up to date from a journal or WAL, so its present
    // length proves nothing while one exists.
    bool pendingChanges = exists(path + "-journal") || exists(path + "-wal");
    if (countValid && !pendingChanges && pages > 0 &&
        static_cast<std::uint64_t>(st.st_size) < pages * pageSize)
        fail(ErrorCode::DatabaseDamaged, "The database " + quote(path) + " is truncated: it has " +
                                             std::to_string(st.st_size) + " bytes of " +
                                             std::to_string(pages * pageSize) + "; try repairing it.");
}

} // namespace orvane::engine::native
