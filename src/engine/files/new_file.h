// New files that appear whole or not at all: written under a temporary name
// in the same directory, flushed, and only then given their real name (a
// new name by link, which never replaces a file; an existing one by
// rename, in one step), with the directory flushed after. A failure or a
// crash never leaves a half-written file under a table's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/error.h"
#include "engine/files/file_io.h"

namespace orvane::engine::files {

// A temporary file beside `path` (".orvane-<stem>-XXXXXX"), removed unless
// it was given a name. Created with mode 0666 less the umask, as any new
// file of the user's (mkstemp's 0600 would hide new tables from the user's
// group). Throws PermissionDenied or IoError naming the directory.
class TempFile {
public:
    explicit TempFile(const std::string& path);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }
    // Gives the file the owner (where the system allows) and the permissions of `fd`'s file.
    void copyModeOf(int fd);
    // Everything written is on disk; call before linkAs or replace.
    void flush() { syncData(fd_.get(), name_); }
    // Gives the file the name `path`; false when a file of that name exists.
    bool linkAs(const std::string& path);
    // Replaces `path` with this file in one step.
    void replace(const std::string& path);

private:
    std::string pattern_, name_;
    FileHandle fd_;
};

// Writes `data` to a new file `path` through a temporary file; never
// replaces an existing file (fails with `existsError`, `existsText`).
void writeNewFile(const std::string& path, const std::vector<std::uint8_t>& data, ErrorCode existsError,
                  const std::string& existsText);
// Writes `data` through a temporary file that then replaces `path` in one
// step (or takes its name when there is none), with the permissions and
// owner of the file it replaces.
void replaceFile(const std::string& path, const std::vector<std::uint8_t>& data);

} // namespace orvane::engine::files
