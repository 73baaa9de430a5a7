// A SQLite VFS over the system's that sends every write, sync and delete of
// a database and its journal through a PowerCut, so that the native
// driver's commits can be cut at any write. Installed as SQLite's default
// VFS while it lives.
#pragma once

#include "power_cut.h"

struct sqlite3_vfs;

namespace power_loss {

class PowerCutVfs {
public:
    explicit PowerCutVfs(PowerCut& disk);
    ~PowerCutVfs();
    PowerCutVfs(const PowerCutVfs&) = delete;
    PowerCutVfs& operator=(const PowerCutVfs&) = delete;
};

} // namespace power_loss
