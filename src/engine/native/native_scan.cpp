// Reading a whole native table in row-set order with one statement, for
// export and for finds that no index helps. The statement lives for this one
// call only and is reset before it returns, so no read lock outlasts it.
#include "engine/native/native_rowset.h"
#include "engine/native/sqlite_connection.h"

namespace orvane::engine::native {

void NativeRowSet::scanRecords(const std::function<bool(const Record&)>& visit)
{
    Statement& s = connection().cached(selectText() + orderBy(false));
    ResetGuard guard(s);
    while (auto r = readOne(s))
        if (!visit(*r)) return;
}

} // namespace orvane::engine::native
