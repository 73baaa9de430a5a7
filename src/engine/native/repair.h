// Repair of a damaged native (SQLite) database file in place: a healthy file
// is left untouched; a damaged one is rebuilt from every row that can still be
// read into a new file beside it, which replaces the original only when it is
// complete. See docs/repair.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/driver.h"
#include "engine/settings.h"

namespace orvane::engine::native {

// Called now and then with the share of the work done, from 0.0 to 1.0.
using RepairProgress = std::function<void(double)>;

// Repairs the database file at `path`. Throws Error: FileInUse when this
// process has the file open, DatabaseDamaged when nothing can be read,
// DatabaseLocked when another program is writing it, ReadOnly,
// PermissionDenied, FileNotFound, IsDirectory or IoError. On any failure the
// original file is left exactly as it was.
RepairSummary repairDatabase(const std::string& path, const Settings& settings, const RepairProgress& progress = {});

namespace detail {
// For tests: called at each named step of a repair ("rebuilt": the new file
// is complete and about to replace the original); it may throw to simulate
// an interruption there. Pass an empty function to remove it.
void setRepairStepHook(std::function<void(std::string_view step)> hook);
} // namespace detail

} // namespace orvane::engine::native
