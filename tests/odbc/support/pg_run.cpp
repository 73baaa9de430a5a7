// Runs a command beside the tests' private PostgreSQL server: the server is
// started (support/pg_server.h), the command gets the private ODBC
// configuration (ODBCSYSINI, ODBCINI, with the data source orvane_pg on the
// database "postgres") and psql's settings (PGHOST, PGPORT, PGUSER,
// PGDATABASE) in its environment, and the password of the server's user in
// ORVANE_PG_PASSWORD; the server stops when the command ends.
//   odbc_pg_run COMMAND [ARGUMENTS...]   (exits with the command's status)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "support/pg_server.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: odbc_pg_run COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    int status = 1;
    try {
        odbctest::PgServer& pg = odbctest::server();
        ::setenv("PGHOST", (pg.folder() / "sock").string().c_str(), 1);
        ::setenv("PGPORT", std::to_string(pg.port()).c_str(), 1);
        ::setenv("PGUSER", odbctest::PgServer::user().c_str(), 1);
        ::setenv("PGDATABASE", "postgres", 1);
        ::setenv("ORVANE_PG_PASSWORD", pg.password().c_str(), 1);
        std::fflush(nullptr);
        pid_t child = ::fork();
        if (child == 0) {
            ::execvp(argv[1], argv + 1);
            std::perror(argv[1]);
            std::_Exit(127);
        }
        int raw = 0;
        if (child < 0 || ::waitpid(child, &raw, 0) < 0) return 1;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "odbc_pg_run: %s\n", e.what());
        return 1;
    }
    return status;  // the server stops as the program ends
}
