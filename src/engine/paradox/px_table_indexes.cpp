// Keeping a keyed table's secondary indexes current in place: each write
// marks the indexes (their header's "rebuild required" byte), changes the
// table, then removes and inserts the entries of the records it changed and
// corrects the block numbers of the records a split moved, and clears the
// mark. An index found marked (a write cut short) or a change that cannot be
// made in place has the index written whole instead.
#include <cstring>

#include "engine/error.h"
#include "engine/paradox/px_bytes.h"
#include "engine/paradox/px_table.h"

namespace orvane::engine::paradox {
namespace {

constexpr std::size_t rebuildMarkAt = 0x14;

} // namespace

// --- An index file's entries ---

void PxTable::insertEntry(const std::vector<std::uint8_t>& entry)
{
    refresh();
    requireWritable();
    insertKeyed(entry);
    movedRecords_.clear();  // entries an index's own split moves name no block of it
}

bool PxTable::removeEntry(const std::string& key)
{
    refresh();
    requireWritable();
    const KeyPlace k = locate(key);
    if (!k.found) return false;
    removeAt(RecordPlace{chain_[k.chainIndex], static_cast<std::uint32_t>(k.slot)});
    return true;
}

bool PxTable::setEntryTail(const std::string& key, const std::uint8_t* tail, std::size_t n)
{
    refresh();
    requireWritable();
    const KeyPlace k = locate(key);
    if (!k.found) return false;
    const std::uint64_t at = blockOffset(chain_[k.chainIndex]) + 6 +
                             static_cast<std::uint64_t>(k.slot) * static_cast<std::uint64_t>(header_.recordSize) +
                             static_cast<std::uint64_t>(header_.recordSize) - n;
    files::writeAt(writeFd(), path_, tail, n, at);
    cache_ = Block{};
    return true;
}

bool PxTable::rebuildMarked()
{
    std::uint8_t mark = 0;
    files::readAt(fd_.get(), path_, &mark, 1, rebuildMarkAt);
    return mark != 0;
}

void PxTable::setRebuildMark(bool on)
{
    const std::uint8_t mark = on ? 1 : 0;
    files::writeAt(writeFd(), path_, &mark, 1, rebuildMarkAt);
    if (options_.syncWrites) files::syncData(writeFd(), path_);
    finishWrite();
}

// --- The table's side ---

bool PxTable::beginIndexChange()
{
    movedRecords_.clear();
    if (secondaries_.kept.empty()) return true;
    try {
        if (indexTables_.size() != secondaries_.kept.size()) {
            indexTables_.clear();
            TableOptions o = options_;
            o.secondaryIndexFile = true;
            o.readOnlyReason.clear();
            for (const auto& k : secondaries_.kept) indexTables_.push_back(std::make_unique<PxTable>(k.path, name_, o));
        }
        if (groupAppends_) {
            // A group writes them whole at its end; marked meanwhile, so that a
            // group cut short leaves them to be written whole.
            if (!indexesBehind_)
                for (auto& t : indexTables_) t->setRebuildMark(true);
            return false;
        }
        for (auto& t : indexTables_) {
            t->refresh();
            if (t->rebuildMarked()) return false;
        }
        for (auto& t : indexTables_) t->setRebuildMark(true);
        return true;
    } catch (const Error&) {
        indexTables_.clear();  // replaced or unreadable: written whole at the end
        return false;
    }
}

void PxTable::finishIndexChange(const IndexedChange& change, bool inPlace)
{
    if (secondaries_.kept.empty()) return;
    if (groupAppends_ && change.gone.empty()) {
        indexesBehind_ = true;
        return;
    }
    std::size_t keyBytes = 0;
    for (int i = 0; i < header_.keyFields; ++i) keyBytes += static_cast<std::size_t>(header_.fields[static_cast<std::size_t>(i)].size);
    bool done = inPlace && indexTables_.size() == secondaries_.kept.size();
    try {
        for (std::size_t i = 0; done && i < secondaries_.kept.size(); ++i) {
            PxTable& t = *indexTables_[i];
            const PxField& f = header_.fields[static_cast<std::size_t>(secondaries_.kept[i].field)];
            // An entry's key: the indexed field's bytes, then the table's key.
            auto keyOf = [&](const std::string& rec) {
                return rec.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.size)) + rec.substr(0, keyBytes);
            };
            std::uint8_t block[2];
            if (!change.gone.empty() && !t.removeEntry(keyOf(change.gone))) done = false;
            if (done && !change.came.empty()) {
                const std::string key = keyOf(change.came);
                std::vector<std::uint8_t> entry(key.begin(), key.end());
                putFlippedInt(block, 2, change.cameBlock);
                entry.insert(entry.end(), block, block + 2);
                t.insertEntry(entry);
            }
            putFlippedInt(block, 2, movedTo_);
            for (const auto& m : movedRecords_) {
                if (!done) break;
                if (!change.gone.empty() && m.compare(0, keyBytes, change.gone, 0, keyBytes) == 0) continue;  // removed
                if (!t.setEntryTail(keyOf(m), block, 2)) done = false;
            }
        }
        if (done)
            for (auto& t : indexTables_) t->setRebuildMark(false);
    } catch (const Error&) {
        done = false;
    }
    movedRecords_.clear();
    if (!done) writeSecondaryIndexes(writeFd());
}

} // namespace orvane::engine::paradox
