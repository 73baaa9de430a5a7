// Starting, talking to and stopping the reader process.
#include "engine/jet/reader_client.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/error.h"

extern char** environ;

namespace orvane::engine::jet {
namespace {

constexpr const char* readerName = "orvane-jet-reader";
constexpr int childFd = 3;

bool executable(const std::string& p)
{
    struct stat st {};
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::string selfDirectory()
{
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    std::string self(buf.data(), static_cast<std::size_t>(n));
    auto slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

std::atomic<ReaderClient::LinkedReader> linkedReader{nullptr};

bool singleThreaded()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8) == 1;
    return false;
}

// Readers killed but not yet gone. Waiting for the kernel to tear one down
// would hold up every close, so they are collected later, without blocking.
std::mutex unreapedMutex;
std::vector<pid_t> unreaped;

void reapFinished()
{
    std::lock_guard lock(unreapedMutex);
    std::erase_if(unreaped, [](pid_t pid) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

void reapLater(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::lock_guard lock(unreapedMutex);
    unreaped.push_back(pid);
}

} // namespace

std::string ReaderClient::readerProgram() { return readerProgramFor(selfDirectory()); }

std::string ReaderClient::readerProgramFor(const std::string& dir)
{
    if (!dir.empty()) {
        if (auto p = dir + "/" + readerName; executable(p)) return p;
#ifdef ORVANE_JET_READER_FROM_BIN
        if (auto p = dir + "/" ORVANE_JET_READER_FROM_BIN "/" + readerName; executable(p)) return p;
#endif
    }
#ifdef ORVANE_JET_READER_INSTALLED
    if (auto p = std::string(ORVANE_JET_READER_INSTALLED "/") + readerName; executable(p)) return p;
#endif
#ifdef ORVANE_JET_READER_BUILD
    if (executable(ORVANE_JET_READER_BUILD)) return ORVANE_JET_READER_BUILD;
#endif
    return {};
}

ReaderClient::ReaderClient(std::string path, int timeoutMs) : path_(std::move(path)), timeoutMs_(timeoutMs) {}

ReaderClient::~ReaderClient() { stop(); }

std::shared_ptr<ReaderClient> ReaderClient::start(const std::string& path, const Settings* settings, bool awaitOpen)
{
    long seconds = settings ? settings->getInt("Jet", "ReaderTimeout", 120) : 120;
    if (seconds <= 0 || seconds > 86400) seconds = 120;
    std::shared_ptr<ReaderClient> client(new ReaderClient(path, static_cast<int>(seconds * 1000)));
    std::lock_guard lock(client->mutex_);
    client->spawn();
    wire::Writer w;
    w.u8(static_cast<std::uint8_t>(wire::Op::Open));
    w.str(path);
    client->openTicket_ = client->send(w);
    client->openPending_ = true;
    if (awaitOpen) client->finishOpen();
    return client;
}

void ReaderClient::finishOpen()
{
    openPending_ = false;
    try {
        // Opening reads only the catalogue; a reader that takes long over it
        // is stuck in the library on a damaged file, so it gets less time.
        std::string body = unwrap(take(openTicket_, std::min(timeoutMs_, 30000)));
        wire::Reader r(body);
        jetVersion_ = r.u32();
    } catch (const Error& e) {
        // A file that did not open leaves this reader of no use.
        broken_ = true;
        brokenText_ = e.text();
        stop();
        throw;
    }
}

void ReaderClient::useLinkedReader(LinkedReader serve) { linkedReader = serve; }

void ReaderClient::spawn()
{
    reapFinished();
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        fail(ErrorCode::IoError, std::string("Could not start the Access file reader: ") + std::strerror(errno) + ".");
    pid_t pid = -1;
    try {
        pid = linkedReader && singleThreaded() ? forkLinkedReader(sv[1]) : spawnReaderProgram(sv[1]);
    } catch (...) {
        ::close(sv[0]);
        ::close(sv[1]);
        throw;
    }
    ::close(sv[1]);
    fd_ = sv[0];
    pid_ = pid;
}

pid_t ReaderClient::forkLinkedReader(int childEnd)
{
    LinkedReader serve = linkedReader;
    pid_t pid = ::fork();
    if (pid < 0)
        fail(ErrorCode::IoError, std::string("Could not start the Access file reader: ") + std::strerror(errno) + ".");
    if (pid > 0) return pid;
    // The child keeps only its end of the socket, as a started reader
    // program would (moved first: with a standard stream closed it may sit
    // on 0 to 2); the library's complaints on stderr are not for the user.
    if (::dup2(childEnd, childFd) < 0) ::_exit(127);
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(127);
    ::close_range(childFd + 1, ~0U, 0);
    serve(childFd);
    // A forked copy must not run this program's exit handlers or flush the
    // output it inherited.
    ::_exit(0);
}

pid_t ReaderClient::spawnReaderProgram(int childEnd)
{
    std::string program = readerProgram();
    if (program.empty())
        fail(ErrorCode::NoSuchDriver, "Access files cannot be read: the reader program " + quote(readerName) +
                                          " is not installed beside Orvane.");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The socket moves first: with a standard stream closed it may sit on 0
    // to 2, where /dev/null goes next.
    posix_spawn_file_actions_adddup2(&actions, childEnd, childFd);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The library reports oddities of a file on stderr; they are not for
    // the user of Orvane, who gets an error text instead.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string fdText = std::to_string(childFd);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--fd"), fdText.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        fail(ErrorCode::IoError, "Could not start the Access file reader " + quote(program) + ": " + std::strerror(rc) + ".");
    return pid;
}

void ReaderClient::stop()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (pid_ > 0) {
        // The reader only reads and holds nothing that needs saving, so it
        // is stopped at once rather than waited for.
        ::kill(pid_, SIGKILL);
        reapLater(pid_);
        pid_ = -1;
    }
}

void ReaderClient::readerFailed(const std::string& why)
{
    broken_ = true;
    brokenText_ = "The Access file " + quote(path_) + " cannot be read: " + why +
                  " The file is damaged or is not a database that Orvane can read.";
    stop();
    fail(ErrorCode::DatabaseDamaged, brokenText_);
}

std::string ReaderClient::call(const wire::Writer& request)
{
    std::lock_guard lock(mutex_);
    return collectLocked(send(request));
}

std::uint64_t ReaderClient::post(const wire::Writer& request)
{
    std::lock_guard lock(mutex_);
    return send(request);
}

std::string ReaderClient::collect(std::uint64_t ticket)
{
    std::lock_guard lock(mutex_);
    return collectLocked(ticket);
}

void ReaderClient::forget(std::uint64_t ticket)
{
    std::lock_guard lock(mutex_);
    if (ticket <= received_)
        early_.erase(ticket);
    else
        forgotten_.insert(ticket);
}

std::uint64_t ReaderClient::send(const wire::Writer& request)
{
    if (broken_) fail(ErrorCode::DatabaseDamaged, brokenText_);
    if (fd_ < 0) fail(ErrorCode::DatabaseClosed, "The Access file " + quote(path_) + " is closed.");
    if (!wire::writeMessage(fd_, request.data())) readerFailed("its reader stopped while reading it.");
    return ++sent_;
}

std::string ReaderClient::collectLocked(std::uint64_t ticket)
{
    if (broken_) fail(ErrorCode::DatabaseDamaged, brokenText_);
    // Requests went out behind the Open; its answer (or error) comes first.
    if (openPending_) finishOpen();
    return unwrap(take(ticket, timeoutMs_));
}

std::string ReaderClient::take(std::uint64_t ticket, int timeoutMs)
{
    if (auto it = early_.find(ticket); it != early_.end()) {
        std::string raw = std::move(it->second);
        early_.erase(it);
        return raw;
    }
    if (ticket <= received_ || ticket > sent_)
        fail(ErrorCode::Internal, "The answer of the Access file reader was asked for twice or never asked.");
    // Answers come in the order the requests went; those for other tickets
    // are kept until they are collected.
    for (;;) {
        std::string raw = receive(timeoutMs);
        std::uint64_t t = ++received_;
        if (t == ticket) return raw;
        if (forgotten_.erase(t) == 0) early_.emplace(t, std::move(raw));
    }
}

std::string ReaderClient::receive(int timeoutMs)
{
    std::string body;
    switch (wire::readMessage(fd_, body, timeoutMs)) {
    case wire::Received::Message: break;
    case wire::Received::Closed: readerFailed("its reader stopped while reading it.");
    case wire::Received::TimedOut: readerFailed("reading it took too long.");
    case wire::Received::TooLarge: readerFailed("its reader sent an answer too large to take.");
    }
    if (body.empty()) readerFailed("its reader sent an empty answer.");
    return body;
}

std::string ReaderClient::unwrap(std::string answer)
{
    if (static_cast<wire::Status>(answer[0]) == wire::Status::Ok) {
        answer.erase(0, 1);
        return answer;
    }
    wire::Reader r(std::string_view(answer).substr(1));
    int code = r.i32();
    std::string text = r.str();
    if (code <= 0) code = static_cast<int>(ErrorCode::Internal);
    throw Error(static_cast<ErrorCode>(code), text);
}

} // namespace orvane::engine::jet
