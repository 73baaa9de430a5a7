// Helpers of the Jet driver's tests.
#include "jet_test_support.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Locates sample files, runs outside programs and parses CSV text for the tests. accessFixtures
// feeds accessFixtureParams, whose paths and their positions can go to fixtureTestName, and the
// text run returns can go to parseCsv. Missing samples come back as empty results, while a pipe or
// temporary directory that can't be made throws. Programs started here inherit this process's
// environment through environ.
extern char** environ;

namespace jettest {

std::vector<std::string> accessFixtures()
{
    std::vector<std::string> out;
    fs::path root = fs::path(ORVANE_TEST_DATA) / "access";
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (auto& e : fs::recursive_directory_iterator(root, ec)) {
        auto ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".mdb" || ext == ".accdb")) out.push_back(e.path().string());
    }
    // Directory iteration has no fixed order; sorting keeps each sample's parameter index stable
    // between runs.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> accessFixtureParams()
{
    auto f = accessFixtures();
    if (f.empty()) f.push_back("");
    return f;
}

std::string fixtureTestName(const std::string& path, std::size_t index)
{
    std::string n = path.empty() ? "absent" : fs::path(path).filename().string();
    for (auto& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    // The index keeps names distinct when the replacement makes them equal: a-b.mdb and a_b.mdb
    // both become a_b_mdb.
    return n + "_" + std::to_string(index);
}

std::string fixture(const std::string& relative)
{
    fs::path p = fs::path(ORVANE_TEST_DATA) / "access" / relative;
    std::error_code ec;
    return fs::is_regular_file(p, ec) ? p.string() : std::string();
}

// argv must hold at least the program name, which is looked up on PATH. A program that can't be
// started gives empty output and sets ok to false.
std::string run(const std::vector<std::string>& argv, bool* ok)
{
    int pipefd[2];
    if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its own write end before reading, or read would never report end of
    // file.
    close(pipefd[1]);
    std::string out;
    if (rc == 0) {
        char buf[65536];
        ssize_t n;
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    }
    close(pipefd[0]);
    int status = 1;
    // Waiting comes after the output is drained, since a child blocked on a full pipe would never
    // exit.
    if (rc == 0) waitpid(pid, &status, 0);
    if (ok) *ok = rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

bool haveProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets an empty last entry be tried too; an empty entry leaves the bare name, looked up
    // in the current directory.
    while (start <= dirs.size()) {
        auto end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        fs::path p = fs::path(dirs.substr(start, end - start)) / name;
        if (access(p.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::vector<CsvField>> parseCsv(const std::string& text)
{
    std::vector<std::vector<CsvField>> rows;
    std::vector<CsvField> row;
    CsvField field;
    // any records that the row has begun, so "a,\n" yields two fields, the second empty, while a
    // blank line yields a row with none.
    bool inQuotes = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field.text.push_back('"');
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field.text.push_back(c);
            }
            continue;
        }
        if (c == '"') {
            inQuotes = true;
            field.quoted = true;
            any = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field = {};
            any = true;
        } else if (c == '\n') {
            if (any || !field.text.empty()) row.push_back(std::move(field));
            field = {};
            rows.push_back(std::move(row));
            row.clear();
            any = false;
        } else if (c != '\r') {
            field.text.push_back(c);
            any = true;
        }
    }
    // Keeps a last row that has no newline after it.
    if (any || !field.text.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

TempDir::TempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "orvane-jet-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in tmpl, so path_ is set only afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

} // namespace jettest
