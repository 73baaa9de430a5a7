// Repair of a native database file: the checks before it, the lock held
// during it, and the new file that replaces the original only when it is
// complete. The salvage of rows itself is in page_salvage.cpp.
#include "engine/native/repair.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/error.h"
#include "engine/native/page_rebuild.h"
#include "engine/native/page_reader.h"
#include "engine/native/page_salvage.h"
#include "engine/open_files.h"

namespace orvane::engine::native {

namespace fs = std::filesystem;

namespace {

std::function<void(std::string_view)>& stepHook()
{
    static std::function<void(std::string_view)> hook;
    return hook;
}

void step(std::string_view name)
{
    if (stepHook()) stepHook()(name);
}

std::string systemReason(int err) { return std::strerror(err); }

bool exists(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// Whether SQLite finds the file sound. Read-only: nothing is written.
bool checksOut(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &st, nullptr) != SQLITE_OK) return false;
    bool ok = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) &&
              std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") == 0;
    sqlite3_finalize(st);
    return ok;
}

bool soundWithoutWriting(const std::string& path, int busyTimeout)
{
    sqlite3* db = nullptr;
    bool sound = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, busyTimeout);
        sound = checksOut(db);
    }
    sqlite3_close(db);
    return sound;
}

// A write lock on the original for the length of the repair, so that no
// other program's change is lost when the new file replaces it. Opening it
// also lets SQLite roll back a hot journal or move a WAL into the file.
class OriginalLock {
public:
    OriginalLock(const std::string& path, int busyTimeout, bool hasCompanions)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        sqlite3_busy_timeout(db_, busyTimeout);
        if (hasCompanions) sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
            sqlite3_close(db_);
            db_ = nullptr;
            fail(ErrorCode::DatabaseLocked, "The database " + quote(path) +
                                                " is being changed by another program; close it there before "
                                                "repairing it.");
        }
        locked_ = rc == SQLITE_OK;
    }
    ~OriginalLock() { close(); }
    OriginalLock(const OriginalLock&) = delete;
    OriginalLock& operator=(const OriginalLock&) = delete;

    sqlite3* handle() const { return db_; }
    void close()
    {
        if (!db_) return;
        if (locked_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

// The names of a repair's new file and of SQLite's files beside it.
std::string replacementPrefix(const fs::path& original) { return "." + original.filename().string() + ".repair-"; }
constexpr const char* companionSuffixes[] = {"", "-journal", "-wal", "-shm"};
constexpr std::size_t mkstempSuffix = 6;  // the XXXXXX of the pattern

// Removes what repairs of `original` that were killed left beside it: their
// new files (as large as the database) and SQLite's files beside those. A
// running repair holds a lock on its new file for as long as it runs, so
// only files nobody holds are removed.
void removeDeadRepairCopies(const fs::path& original)
{
    const std::string prefix = replacementPrefix(original);
    std::error_code ec;
    std::vector<std::string> stale;
    for (const auto& entry : fs::directory_iterator(original.parent_path(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + mkstempSuffix || name.compare(0, prefix.size(), prefix) != 0) continue;
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // Removed while locked, so that a repair starting now cannot take the name in between.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            for (const char* suffix : companionSuffixes) ::unlink((entry.path().string() + suffix).c_str());
        ::close(fd);
    }
}

// The new file beside the original; removed unless it was put in place.
// It stays locked (flock, which SQLite's own locks do not touch) while this
// repair runs, so that a later repair can tell it from a dead one's.
class ReplacementFile {
public:
    ReplacementFile(const fs::path& original)
    {
        std::string pattern = (original.parent_path() / (replacementPrefix(original) + "XXXXXX")).string();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            std::vector<char> buffer(pattern.begin(), pattern.end());
            buffer.push_back('\0');
            int fd = ::mkstemp(buffer.data());
            if (fd < 0) {
                int err = errno;
                if (err == EACCES || err == EPERM || err == EROFS)
                    fail(ErrorCode::ReadOnly, "The folder of " + quote(original.string()) +
                                                  " cannot be written to, and repair needs to write its new copy there.");
                fail(ErrorCode::IoError, "The repaired copy of " + quote(original.string()) +
                                             " could not be created: " + systemReason(err) + ".");
            }
            // Another repair's clean-up may have removed the file before it was locked: then make another.
            struct stat mine {}, named {};
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &mine) == 0 && ::stat(buffer.data(), &named) == 0 &&
                mine.st_ino == named.st_ino && mine.st_dev == named.st_dev) {
                lockFd_ = fd;
                path_ = buffer.data();
            } else {
                ::close(fd);
            }
        }
        if (path_.empty())
            fail(ErrorCode::IoError, "The repaired copy of " + quote(original.string()) + " could not be created.");
    }
    ~ReplacementFile()
    {
        if (!path_.empty())
            for (const char* suffix : companionSuffixes) ::unlink((path_ + suffix).c_str());
        if (lockFd_ >= 0) ::close(lockFd_);
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    const std::string& path() const { return path_; }

    // Makes the new file durable with the original's permissions, then
    // renames it over the original, and makes the rename durable.
    void replace(const std::string& original, mode_t mode)
    {
        int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) fail(ErrorCode::IoError, "The repaired copy could not be reopened: " + systemReason(errno) + ".");
        ::fchmod(fd, mode & 07777);
        bool synced = ::fsync(fd) == 0;
        int err = errno;
        ::close(fd);
        if (!synced) fail(ErrorCode::IoError, "The repaired copy could not be written to disk: " + systemReason(err) + ".");
        if (::rename(path_.c_str(), original.c_str()) != 0)
            fail(ErrorCode::IoError, "The repaired copy could not replace " + quote(original) + ": " +
                                         systemReason(errno) + ".");
        path_.clear();
        std::string dir = fs::path(original).parent_path().string();
        int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }

private:
    std::string path_;
    int lockFd_ = -1;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

namespace detail {
void setRepairStepHook(std::function<void(std::string_view step)> hook) { stepHook() = std::move(hook); }
} // namespace detail

RepairSummary repairDatabase(const std::string& path, const Settings& settings, const RepairProgress& progress)
{
    if (path.empty()) fail(ErrorCode::InvalidArgument, "No file name was given for the database to repair.");
    if (OpenFileClaim::isOpen(path))
        fail(ErrorCode::FileInUse, "The database " + quote(path) + " is open; close it before repairing it.");

    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) fail(ErrorCode::FileNotFound, "The file " + quote(path) + " does not exist.");
        if (err == EACCES) fail(ErrorCode::PermissionDenied, "You may not read the file " + quote(path) + ".");
        fail(ErrorCode::IoError, "The file " + quote(path) + " cannot be read: " + systemReason(err) + ".");
    }
    if (S_ISDIR(st.st_mode)) fail(ErrorCode::IsDirectory, quote(path) + " is a folder, not a database file.");
    if (!S_ISREG(st.st_mode)) fail(ErrorCode::InvalidArgument, quote(path) + " is not a database file.");

    // Opened before any SQLite connection and closed after the last one: on
    // POSIX, closing a file drops every lock this process holds on it.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        int err = errno;
        if (err == EACCES || err == EPERM) fail(ErrorCode::PermissionDenied, "You may not read the file " + quote(path) + ".");
        fail(ErrorCode::IoError, "The file " + quote(path) + " cannot be read: " + systemReason(err) + ".");
    }
    page::FileSource source(fd.get());
    if (!page::PageReader(source).valid())
        fail(ErrorCode::DatabaseDamaged, "The file " + quote(path) +
                                             " cannot be repaired: its first page, which says what it holds, is "
                                             "destroyed or it is not a database. The file was left as it was.");

    removeDeadRepairCopies(fs::absolute(path));
    const int busyTimeout = int(settings.getInt("Native", "BusyTimeout", 5000));
    const bool hasCompanions = exists(path + "-wal") || exists(path + "-journal");
    if (progress) progress(0.0);
    if (!hasCompanions && soundWithoutWriting(path, busyTimeout)) {
        if (progress) progress(1.0);
        return {};
    }

    const fs::path original = fs::absolute(path);
    if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)
        fail(ErrorCode::ReadOnly, "The database " + quote(path) + " is read-only; it cannot be repaired.");
    if (::access(original.parent_path().c_str(), W_OK | X_OK) != 0)
        fail(ErrorCode::ReadOnly, "The folder of " + quote(path) +
                                      " cannot be written to, and repair needs to write its new copy there.");

    OriginalLock lock(path, busyTimeout, hasCompanions);
    if (hasCompanions && lock.handle() && checksOut(lock.handle())) {
        if (progress) progress(1.0);
        return {};
    }
    // The file as it is now, after SQLite may have rolled a journal back.
    page::FileSource current(fd.get());
    page::PageReader reader(current);
    if (!reader.valid())
        fail(ErrorCode::DatabaseDamaged, "The file " + quote(path) + " cannot be repaired: it is not a database.");

    ReplacementFile replacement(original);
    RepairSummary report;
    {
        page::RebuiltDatabase rebuilt(replacement.path(), reader.header());
        page::SalvageResult result = page::salvage(reader, lock.handle(), rebuilt, progress);
        rebuilt.finish(reader.header().walMode);
        report.rowsSaved = result.rowsSaved;
        report.rowsFromLostPages = result.rowsFromLostPages;
        report.rowsLost = result.cellsLost + result.rowsUnplaced;
        report.pagesLost = result.subtreesLost;
        report.notices = std::move(result.notices);
    }
    step("rebuilt");
    // In WAL mode the last connection to close removes the -wal file by
    // name, which would then be the new file's: close first.
    if (reader.header().walMode) lock.close();
    replacement.replace(original.string(), st.st_mode);
    lock.close();
    report.rebuilt = true;
    return report;
}

} // namespace orvane::engine::native
