// The Jet driver's side of the reader process: starts orvane-jet-reader for
// one Access file and exchanges requests with it. Whatever happens to the
// reader (a crash in mdbtools on a hostile file, a hang, garbage) becomes an
// Error here; Orvane itself never runs the library.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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

    // call() in two halves, so that the reader works on a request while the
    // caller does something else: post() sends it and returns a ticket,
    // collect() takes that ticket's answer. Calls in between keep their own
    // answers apart. An answer no longer wanted is forgotten, not collected.
    std::uint64_t post(const wire::Writer& request);
    std::string collect(std::uint64_t ticket);
    void forget(std::uint64_t ticket);

    const std::string& path() const { return path_; }
    std::uint32_t jetVersion() const { return jetVersion_; }

    // The reader program for the running one (readerProgramFor its folder).
    static std::string readerProgram();
    // The reader for a program in `programDir`: beside it (the build tree),
    // then in the install's libexec folder relative to it (so a moved
    // install still finds its own), then where it was installed; "" when
    // none of those holds an executable reader, nor the build tree.
    static std::string readerProgramFor(const std::string& programDir);

    // A program that has the reader linked in hands its request loop here.
    // Readers then start as a fork of this process, which spares loading
    // the reader program, whenever the process runs a single thread: a fork
    // of a threaded process could inherit a lock another thread holds.
    // The library still runs only in the child.
    using LinkedReader = void (*)(int fd);
    static void useLinkedReader(LinkedReader serve);

private:
    ReaderClient(std::string path, int timeoutMs);
    void spawn();
    pid_t forkLinkedReader(int childEnd);
    pid_t spawnReaderProgram(int childEnd);
    [[noreturn]] void readerFailed(const std::string& why);
    void stop();
    void finishOpen();                                      // takes the Open's answer
    std::uint64_t send(const wire::Writer& request);        // the request's ticket
    std::string collectLocked(std::uint64_t ticket);
    std::string take(std::uint64_t ticket, int timeoutMs);  // that ticket's answer, whole
    std::string receive(int timeoutMs);                     // the next answer, whole
    static std::string unwrap(std::string answer);          // status removed; a failure thrown

    std::string path_;
    int timeoutMs_;
    int fd_ = -1;
    pid_t pid_ = -1;
    bool broken_ = false;
    std::string brokenText_;
    std::uint32_t jetVersion_ = 0;
    bool openPending_ = false;
    std::uint64_t openTicket_ = 0;
    std::uint64_t sent_ = 0;      // requests sent, which is the last ticket
    std::uint64_t received_ = 0;  // answers received
    std::map<std::uint64_t, std::string> early_;  // received before collected
    std::set<std::uint64_t> forgotten_;           // to be dropped on arrival
    std::mutex mutex_;
};

} // namespace orvane::engine::jet
