// orvane-jet-reader: the helper process that reads Access files for the Jet
// driver. mdbtools' library can crash on a malformed file; running it here
// turns such a crash into an error in Orvane instead of the end of Orvane.
// Usage: orvane-jet-reader --fd N (N: a connected stream socket).
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>

#include "engine/jet/reader/reader_server.h"

int main(int argc, char** argv)
{
    int fd = -1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--fd") == 0) fd = std::atoi(argv[i + 1]);
    if (fd < 0) return 2;
    // Die with the program that started us, and leave no core files behind
    // when a hostile file brings the library down.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGPIPE, SIG_IGN);
    orvane::engine::jet::serve(fd);
    return 0;
}
