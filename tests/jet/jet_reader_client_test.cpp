// The driver's exchange with the reader process: answers taken out of the
// order their requests went, answers no longer wanted, and the rule that a
// reader is a fork of this process only while the process runs one thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <mutex>
#include <thread>

#include "engine/error.h"
#include "engine/jet/reader/reader_server.h"
#include "engine/jet/reader_client.h"
#include "engine/jet/wire.h"
#include "jet_test_support.h"

using namespace orvane::engine;
using namespace jettest;
namespace wire = orvane::engine::jet::wire;

namespace {

const char* jet4File = "test2V2000.mdb";

wire::Writer tablesRequest()
{
    wire::Writer w;
    w.u8(static_cast<std::uint8_t>(wire::Op::Tables));
    return w;
}

wire::Writer fieldsRequest(const std::string& table)
{
    wire::Writer w;
    w.u8(static_cast<std::uint8_t>(wire::Op::Fields));
    w.str(table);
    return w;
}

// true: readers are forks of this process.
class ReaderExchange : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        path_ = fixture(jet4File);
        if (path_.empty()) FAIL() << "a sample file is missing from tests/data/access";
        if (GetParam()) jet::ReaderClient::useLinkedReader(&jet::serveInThisProcess);
    }
    void TearDown() override { jet::ReaderClient::useLinkedReader(nullptr); }
    std::string path_;
};

TEST_P(ReaderExchange, AnswersKeepToTheirTicketsWhateverTheOrder)
{
    auto reader = jet::ReaderClient::start(path_, nullptr, false);
    const std::string tables = reader->call(tablesRequest());
    const std::string fields = reader->call(fieldsRequest("MSP_PROJECTS"));
    const std::string noTable = [&] {
        try {
            reader->call(fieldsRequest("No such table"));
        } catch (const Error& e) {
            return e.text();
        }
        return std::string("no error");
    }();

    // Three requests out, taken last first; a forgotten one in the middle
    // and a call made meanwhile do not disturb them.
    auto a = reader->post(tablesRequest());
    auto forgotten = reader->post(tablesRequest());
    auto b = reader->post(fieldsRequest("MSP_PROJECTS"));
    auto c = reader->post(fieldsRequest("No such table"));
    reader->forget(forgotten);
    EXPECT_EQ(reader->call(fieldsRequest("MSP_PROJECTS")), fields);
    try {
        reader->collect(c);
        ADD_FAILURE() << "an unknown table was answered";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), noTable);
    }
    EXPECT_EQ(reader->collect(b), fields);
    EXPECT_EQ(reader->collect(a), tables);
    EXPECT_EQ(reader->call(tablesRequest()), tables);

    // A ticket is taken once.
    EXPECT_THROW(reader->collect(a), Error);
}

INSTANTIATE_TEST_SUITE_P(ReaderStart, ReaderExchange, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Forked" : "Program"; });

// The linked reader leaves a mark in a file (in the child) before serving;
// whether the mark appears tells a fork from a started program.
std::string markPath;

void markingReader(int fd)
{
    if (FILE* f = std::fopen(markPath.c_str(), "w")) std::fclose(f);
    jet::serveInThisProcess(fd);
}

TEST(ReaderStartRule, ForksOnlyWhileTheProcessRunsOneThread)
{
    std::string path = fixture(jet4File);
    if (path.empty()) FAIL() << "a sample file is missing from tests/data/access";
    TempDir dir;
    markPath = dir.file("forked");
    jet::ReaderClient::useLinkedReader(&markingReader);
    struct Reset {
        ~Reset() { jet::ReaderClient::useLinkedReader(nullptr); }
    } reset;

    auto started = [&] {
        std::filesystem::remove(markPath);
        auto reader = jet::ReaderClient::start(path, nullptr);
        EXPECT_FALSE(reader->call(tablesRequest()).empty());
        return std::filesystem::exists(markPath);
    };
    EXPECT_TRUE(started()) << "a single-threaded process forks its reader";

    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread other([&] {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
    });
    EXPECT_FALSE(started()) << "a threaded process starts the reader program";
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_one();
    other.join();
}

} // namespace

namespace {

// An installed program finds the reader in the libexec folder beside its bin
// folder; one beside the program (the build tree's layout) comes first.
TEST(ReaderProgram, FoundBesideTheProgramOrInTheLibexecFolder)
{
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("orvane-reader-layout-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path bin = root / "bin";
    fs::path libexec = bin / ORVANE_JET_READER_FROM_BIN;
    fs::create_directories(bin);
    fs::create_directories(libexec);
    auto makeReader = [](const fs::path& p) {
        std::ofstream(p) << "#!/bin/sh\n";
        fs::permissions(p, fs::perms::owner_all);
    };
    makeReader(libexec / "orvane-jet-reader");
    EXPECT_TRUE(fs::equivalent(jet::ReaderClient::readerProgramFor(bin.string()), libexec / "orvane-jet-reader"));
    makeReader(bin / "orvane-jet-reader");
    EXPECT_EQ(jet::ReaderClient::readerProgramFor(bin.string()), (bin / "orvane-jet-reader").string());
    // A file that cannot be run is no reader.
    fs::permissions(bin / "orvane-jet-reader", fs::perms::owner_read);
    EXPECT_TRUE(fs::equivalent(jet::ReaderClient::readerProgramFor(bin.string()), libexec / "orvane-jet-reader"));
    fs::remove_all(root);
}

} // namespace
