// A private PostgreSQL server for the tests: initdb into a temporary
// folder, a free port on 127.0.0.1 and a socket folder of its own, password
// logins over TCP (what the ODBC driver uses) and trusted ones over the
// socket (what psql uses to judge the results). As root the server runs as
// the "postgres" user. The process-wide server starts on first use and
// stops when the program ends; the private odbcinst.ini/odbc.ini are set
// through ODBCSYSINI and ODBCINI before any ODBC call.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace odbctest {

class PgServer {
public:
    PgServer();  // initdb and start; throws std::runtime_error with the server's log
    ~PgServer(); // stops the server and removes its folder
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    int port() const { return port_; }
    static std::string user() { return "orvane"; }
    const std::string& password() const { return password_; }
    const std::filesystem::path& folder() const { return dir_; }

    // A new empty database; its name is returned.
    std::string createDatabase(const std::string& prefix);
    void dropDatabase(const std::string& name);
    // Runs SQL through psql over the socket; the unaligned output, rows by
    // line, fields by '|'. Throws on an SQL error.
    std::string psql(const std::string& database, const std::string& sql) const;
    // A connect string through the psqlODBC Unicode driver, with the password.
    std::string connectString(const std::string& database) const;
    std::string connectString(const std::string& database, const std::string& password) const;

    // Stops the server at once (as a crash would), and starts it again.
    void kill();
    void start();

private:
    std::filesystem::path dir_;
    std::string bin_;
    std::string password_;
    int port_ = 0;
    bool root_ = false;
    bool running_ = false;
    int counter_ = 0;
    std::string asServerUser(const std::string& command) const;
};

// The server of this test program, started on first use.
PgServer& server();

// The private ODBC configuration (drivers by full path, a DSN for the
// server); done by server() too. Safe to call more than once.
void useTestOdbcConfig(const PgServer* pg);

// Runs a shell command; its standard output, or throws with it and the status.
std::string run(const std::string& command);

} // namespace odbctest
