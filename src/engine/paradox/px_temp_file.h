// A new file under a temporary name beside its final one, removed unless it
// is given its name: tables are created and rewritten whole this way, so a
// failure or a crash never leaves a half-written file under a table's name.
#pragma once

#include <string>

#include "engine/files/file_io.h"

namespace orvane::engine::paradox {

class TempFile {
public:
    // Created with mode 0666 less the umask, as any new file of the user's.
    explicit TempFile(const std::string& finalPath);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }
    void flush() { files::syncData(fd_.get(), name_); }
    // Gives the file the permissions (and where allowed the group) of `fd`'s file.
    void copyModeOf(int fd);
    // Gives the file its name; false when a file of that name exists.
    bool linkAs(const std::string& path);
    // Replaces `path` with this file in one step.
    void replace(const std::string& path);

private:
    std::string name_;
    files::FileHandle fd_;
};

} // namespace orvane::engine::paradox
