// Moves of a native row set by many records at once and reads of a run of
// records (the last run too): one query each, SQLite stepping over the
// records it skips (OFFSET) without handing them to the row set.
#include "engine/native/native_rowset.h"
#include "engine/native/sqlite_connection.h"

#include <algorithm>

namespace orvane::engine::native {

std::optional<Record> NativeRowSet::readAtDistance(const Record& from, std::int64_t distance)
{
    if (distance == 0) return std::nullopt;
    const std::vector<RawValue> parts = keyParts(from.key);
    const bool forward = distance > 0;
    const std::string order = orderBy(!forward);
    std::int64_t skip = (forward ? distance : -distance) - 1;  // records passed over before the one wanted
    for (const Beyond& b : beyond(parts, forward)) {
        {
            Statement& s = connection().cached(select_ + b.where + order + (skip ? " LIMIT 1 OFFSET ?" : " LIMIT 1"));
            ResetGuard g(s);
            const int next = bindBeyond(s, b, parts);
            if (skip) s.bindInt(next, skip);
            if (auto r = readOne(s)) return r;
        }
        if (!skip) continue;
        // This part holds `skip` records or fewer: the rest are skipped in the next.
        Statement& c = connection().cached("SELECT count(*) FROM (SELECT 1 FROM " + quoteId(layout_.name) + b.where +
                                           " LIMIT ?)");
        ResetGuard g(c);
        c.bindInt(bindBeyond(c, b, parts), skip);
        c.step(readContext_);
        skip -= c.columnInt(0);
    }
    return std::nullopt;
}

std::optional<Record> NativeRowSet::readAtPosition(std::int64_t position)
{
    if (position < 0) return std::nullopt;
    Statement& s = connection().cached(select_ + orderBy(false) + " LIMIT 1 OFFSET ?1");
    ResetGuard g(s);
    s.bindInt(1, position);
    return readOne(s);
}

void NativeRowSet::readRun(const Record& from, std::size_t count, std::vector<Record>& out)
{
    if (count == 0) return;
    const std::vector<RawValue> parts = keyParts(from.key);
    const std::string order = orderBy(false);
    std::size_t left = count;
    for (const Beyond& b : beyond(parts, true)) {
        Statement& s = connection().cached(select_ + b.where + order + " LIMIT ?");
        ResetGuard g(s);
        s.bindInt(bindBeyond(s, b, parts), static_cast<std::int64_t>(left));
        while (left > 0) {
            auto r = readOne(s);
            if (!r) break;
            out.push_back(std::move(*r));
            --left;
        }
        if (left == 0) return;
    }
}

void NativeRowSet::readLastRun(std::size_t count, std::vector<Record>& out)
{
    if (count == 0) return;
    // The order reversed, as readLast reads, then turned back.
    Statement& s = connection().cached(select_ + orderBy(true) + " LIMIT ?1");
    ResetGuard g(s);
    s.bindInt(1, static_cast<std::int64_t>(count));
    const std::size_t first = out.size();
    while (auto r = readOne(s)) out.push_back(std::move(*r));
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

} // namespace orvane::engine::native
