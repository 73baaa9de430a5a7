// The power-cut VFS: each file wraps one of the system VFS; writes are
// refused from the cut on (SQLite then fails the statement with an I/O
// error and stops), syncs and deletes are recorded.
#include "power_cut_vfs.h"

#include <cstring>
#include <sqlite3.h>
#include <string>

namespace power_loss {
namespace {

struct CutFile {
    sqlite3_file base;
    sqlite3_file* real;
    std::string* path;
};

PowerCut* disk = nullptr;
sqlite3_vfs* system = nullptr;
sqlite3_vfs shim;
sqlite3_io_methods methods;

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<CutFile*>(f)->real; }
const std::string& pathOf(sqlite3_file* f) { return *reinterpret_cast<CutFile*>(f)->path; }

int cutClose(sqlite3_file* f)
{
    auto* c = reinterpret_cast<CutFile*>(f);
    int rc = c->real->pMethods ? c->real->pMethods->xClose(c->real) : SQLITE_OK;
    sqlite3_free(c->real);
    delete c->path;
    return rc;
}
int cutRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), buf, n, at); }
int cutWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at)
{
    if (!disk->beforeWrite(pathOf(f))) return SQLITE_IOERR_WRITE;
    int rc = real(f)->pMethods->xWrite(real(f), buf, n, at);
    if (rc == SQLITE_OK) disk->wrote(pathOf(f), buf, static_cast<std::size_t>(n), static_cast<std::uint64_t>(at));
    return rc;
}
int cutTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (disk->cut()) return SQLITE_IOERR_TRUNCATE;
    return real(f)->pMethods->xTruncate(real(f), size);
}
int cutSync(sqlite3_file* f, int flags)
{
    if (disk->cut()) return SQLITE_IOERR_FSYNC;
    disk->synced(pathOf(f));  // the real flush is not needed to know what a disk would hold
    (void)flags;
    return SQLITE_OK;
}
int cutFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int cutLock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int cutUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int cutCheckReserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int cutFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int cutSectorSize(sqlite3_file*) { return static_cast<int>(PowerCut::sector); }
int cutDevice(sqlite3_file*) { return 0; }  // no atomic or ordered writes are promised

int cutOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* c = reinterpret_cast<CutFile*>(f);
    c->base.pMethods = nullptr;
    c->real = static_cast<sqlite3_file*>(sqlite3_malloc(system->szOsFile));
    if (!c->real) return SQLITE_NOMEM;
    std::memset(c->real, 0, static_cast<std::size_t>(system->szOsFile));
    int rc = system->xOpen(system, name, c->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        sqlite3_free(c->real);
        return rc;
    }
    c->path = new std::string(name ? name : "");
    c->base.pMethods = &methods;
    return SQLITE_OK;
}

int cutDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    if (disk->cut()) return SQLITE_IOERR_DELETE;
    int rc = system->xDelete(system, name, syncDir);
    if (rc == SQLITE_OK) disk->removed(name);
    return rc;
}
int cutAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return system->xAccess(system, name, flags, out); }
int cutFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return system->xFullPathname(system, name, n, out); }

} // namespace

PowerCutVfs::PowerCutVfs(PowerCut& d)
{
    disk = &d;
    system = sqlite3_vfs_find(nullptr);
    std::memset(&methods, 0, sizeof methods);
    methods.iVersion = 1;
    methods.xClose = cutClose;
    methods.xRead = cutRead;
    methods.xWrite = cutWrite;
    methods.xTruncate = cutTruncate;
    methods.xSync = cutSync;
    methods.xFileSize = cutFileSize;
    methods.xLock = cutLock;
    methods.xUnlock = cutUnlock;
    methods.xCheckReservedLock = cutCheckReserved;
    methods.xFileControl = cutFileControl;
    methods.xSectorSize = cutSectorSize;
    methods.xDeviceCharacteristics = cutDevice;
    shim = *system;  // randomness, sleep, time and the rest from the system
    shim.iVersion = 1;
    shim.szOsFile = sizeof(CutFile);
    shim.zName = "orvane-power-cut";
    shim.pNext = nullptr;
    shim.xOpen = cutOpen;
    shim.xDelete = cutDelete;
    shim.xAccess = cutAccess;
    shim.xFullPathname = cutFullPathname;
    sqlite3_vfs_register(&shim, 1);
}

PowerCutVfs::~PowerCutVfs()
{
    sqlite3_vfs_unregister(&shim);
    sqlite3_vfs_register(system, 1);
    disk = nullptr;
}

} // namespace power_loss
