// What a repair saved and lost, in words for the user: orvane-cli prints it
// and the Repair command of the windows shows it when something was lost.
#include "engine/driver.h"
#include "engine/error.h"

namespace orvane::engine {

bool repairLostSomething(const RepairSummary& s)
{
    return s.rebuilt && (s.rowsLost > 0 || s.pagesLost > 0 || !s.notices.empty());
}

std::string repairReport(const RepairSummary& s)
{
    if (!s.rebuilt) return {};
    auto records = [](std::uint64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); };
    std::string out = "The database was damaged and has been rebuilt: " + records(s.rowsSaved) + " saved";
    if (s.rowsFromLostPages) out += " (" + std::to_string(s.rowsFromLostPages) + " of them found on pages no table led to)";
    if (s.rowsLost) out += ", " + records(s.rowsLost) + " could not be saved";
    if (s.pagesLost) out += ", " + std::to_string(s.pagesLost) + (s.pagesLost == 1 ? " page" : " pages") + " could not be read";
    out += ".\n";
    for (const auto& notice : s.notices) out += notice + "\n";
    if (!s.originalKeptAs.empty()) out += "The file as it was before the repair is kept as " + quote(s.originalKeptAs) + ".\n";
    return out;
}

} // namespace orvane::engine
