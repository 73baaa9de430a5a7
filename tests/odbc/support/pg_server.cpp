// Starting and stopping the tests' private PostgreSQL server.
#include "support/pg_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <glob.h>
#include <random>
#include <stdexcept>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace odbctest {
namespace {

std::string firstMatch(const std::string& pattern)
{
    glob_t g{};
    std::string out;
    if (::glob(pattern.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0) out = g.gl_pathv[g.gl_pathc - 1];
    globfree(&g);
    return out;
}

int freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no free port on 127.0.0.1");
    int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

std::string randomWord(int n)
{
    std::random_device rd;
    std::mt19937 gen(rd());
    std::uniform_int_distribution<int> d(0, 25);
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + d(gen));
    return s;
}

std::string readAll(const fs::path& p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

std::string run(const std::string& command)
{
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + command);
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int status = ::pclose(p);
    if (status != 0) throw std::runtime_error("command failed (" + std::to_string(status) + "): " + command + "\n" + out);
    return out;
}

PgServer::PgServer()
{
    std::string initdb = firstMatch("/usr/lib/postgresql/*/bin/initdb");
    if (initdb.empty()) throw std::runtime_error("PostgreSQL's initdb is not installed (package postgresql)");
    bin_ = fs::path(initdb).parent_path().string();
    char tmpl[] = "/tmp/orvane-pg-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot make a temporary folder");
    dir_ = tmpl;
    root_ = ::geteuid() == 0;
    password_ = "Pw" + randomWord(12);
    fs::create_directories(dir_ / "sock");
    { std::ofstream(dir_ / "pw") << password_ << "\n"; }
    if (root_) run("chown -R postgres " + dir_.string());
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    run(asServerUser(bin_ + "/initdb -N -A trust --auth-host=scram-sha-256 -U " + user() + " --pwfile=" +
                     (dir_ / "pw").string() + " -E UTF8 --locale=C.UTF-8 -D " + (dir_ / "data").string()));
    start();
    useTestOdbcConfig(this);
}

PgServer::~PgServer()
{
    try {
        if (running_) run(asServerUser(bin_ + "/pg_ctl -D " + (dir_ / "data").string() + " -m immediate -w stop"));
    } catch (...) {
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string PgServer::asServerUser(const std::string& command) const
{
    return root_ ? "runuser -u postgres -- " + command : command;
}

void PgServer::start()
{
    std::string last;
    for (int attempt = 0; attempt < 5; ++attempt) {
        int port = port_ ? port_ : freePort();
        try {
            run(asServerUser(bin_ + "/pg_ctl -D " + (dir_ / "data").string() + " -w -t 60 -l " +
                             (dir_ / "log").string() + " -o \"-p " + std::to_string(port) + " -k " +
                             (dir_ / "sock").string() +
                             " -c listen_addresses=127.0.0.1 -c fsync=off\" start"));
            port_ = port;
            running_ = true;
            return;
        } catch (const std::exception& e) {
            last = e.what() + std::string("\n") + readAll(dir_ / "log");
            if (port_) break;  // a restart keeps its port
        }
    }
    throw std::runtime_error("the PostgreSQL server did not start: " + last);
}

void PgServer::kill()
{
    run(asServerUser(bin_ + "/pg_ctl -D " + (dir_ / "data").string() + " -m immediate -w stop"));
    running_ = false;
}

std::string PgServer::psql(const std::string& database, const std::string& sql) const
{
    fs::path file = dir_ / ("q" + randomWord(8) + ".sql");
    { std::ofstream(file) << sql << "\n"; }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    std::string out;
    try {
        out = run(bin_ + "/psql -X -A -t -q -v ON_ERROR_STOP=1 -h " + (dir_ / "sock").string() + " -p " +
                  std::to_string(port_) + " -U " + user() + " -d " + database + " -f " + file.string());
    } catch (...) {
        fs::remove(file);
        throw;
    }
    fs::remove(file);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string PgServer::createDatabase(const std::string& prefix)
{
    std::string name = prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter_);
    psql("postgres", "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'");
    return name;
}

void PgServer::dropDatabase(const std::string& name)
{
    psql("postgres", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

std::string PgServer::connectString(const std::string& database) const { return connectString(database, password_); }

std::string PgServer::connectString(const std::string& database, const std::string& password) const
{
    return "DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=" + std::to_string(port_) + ";DATABASE=" + database +
           ";UID=" + user() + ";PWD=" + password;
}

void useTestOdbcConfig(const PgServer* pg)
{
    static fs::path dir = [] {
        char tmpl[] = "/tmp/orvane-odbc-XXXXXX";
        if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot make a temporary folder");
        return fs::path(tmpl);
    }();
    std::string psqlodbc = firstMatch("/usr/lib/*/odbc/psqlodbcw.so");
    std::string sqliteodbc = firstMatch("/usr/lib/*/odbc/libsqlite3odbc.so");
    {
        std::ofstream ini(dir / "odbcinst.ini");
        ini << "[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver (Unicode)\nDriver=" << psqlodbc << "\n\n"
            << "[SQLite3]\nDescription=SQLite3 ODBC driver\nDriver=" << sqliteodbc << "\n";
    }
    {
        std::ofstream ini(dir / "odbc.ini");
        if (pg)
            ini << "[orvane_pg]\nDescription=The tests' PostgreSQL server\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\n"
                << "Port=" << pg->port() << "\nDatabase=postgres\n";
    }
    ::setenv("ODBCSYSINI", dir.string().c_str(), 1);
    ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
    ::setenv("ODBCINI", (dir / "odbc.ini").string().c_str(), 1);
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(dir, ec);
        });
        return true;
    }();
    (void)cleanup;
}

PgServer& server()
{
    static PgServer s;
    return s;
}

} // namespace odbctest
