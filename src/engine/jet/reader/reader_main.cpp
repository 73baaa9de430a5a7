// orvane-jet-reader: the helper process that reads Access files for the Jet
// driver. mdbtools' library can crash on a malformed file; running it here
// turns such a crash into an error in Orvane instead of the end of Orvane.
// Usage: orvane-jet-reader --fd N (N: a connected stream socket).
#include <cstdlib>
#include <cstring>

#include "engine/jet/reader/reader_server.h"

int main(int argc, char** argv)
{
    int fd = -1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--fd") == 0) fd = std::atoi(argv[i + 1]);
    if (fd < 0) return 2;
    orvane::engine::jet::serveInThisProcess(fd);
    return 0;
}
