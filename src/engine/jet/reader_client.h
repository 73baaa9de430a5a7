// The Jet driver's side of the reader process: starts orvane-jet-reader for
// one Access file and exchanges requests with it. Whatever happens to the
// reader (a crash in mdbtools on a hostile file, a hang, garbage) becomes an
// Error here; Orvane itself never runs the library.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "engine/jet/wire.h"
#include "engine/settings.h"

namespace orvane::engine::jet {

class ReaderClient {
public:
    // Starts a reader and opens `path` in it. Throws Error. Without
    // `awaitOpen` the Open's answer is taken with the next call's, saving an
    // exchange; its error then comes from that call.
    static std::shared_ptr<ReaderClient> start(const std::string& path, const Settings* settings, bool awaitOpen = true);
    ~ReaderClient();
    ReaderClient(const ReaderClient&) = delete;
    ReaderClient& operator=(const ReaderClient&) = delete;

    // Sends a request and returns the body of a successful answer (its
    // status byte removed); a failed answer is thrown as its Error.
    std::string call(const wire::Writer& request);

    const std::string& path() const { return path_; }
    std::uint32_t jetVersion() const { return jetVersion_; }

    // The reader program: beside the running program, then where the build
    // put it. Empty when none is found.
    static std::string readerProgram();

private:
    ReaderClient(std::string path, int timeoutMs);
    void spawn();
    [[noreturn]] void readerFailed(const std::string& why);
    void stop();
    void finishOpen();                       // takes the Open's answer
    std::string receive(int timeoutMs);      // one answer, its status removed

    std::string path_;
    int timeoutMs_;
    int fd_ = -1;
    pid_t pid_ = -1;
    bool broken_ = false;
    std::string brokenText_;
    std::uint32_t jetVersion_ = 0;
    bool openPending_ = false;
    std::mutex mutex_;
};

} // namespace orvane::engine::jet
