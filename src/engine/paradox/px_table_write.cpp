// Writing 3.0 and 3.5 unkeyed Paradox tables in place: appends into the
// last block or a new one, updates over the record, deletes that close the
// gap in their block.
//
// Order of writes, so that a crash at any point leaves a table Paradox and
// pxlib read: the record's bytes first (flushed), then the block's count
// (or the link to a new block), then the header's counts. Until the block's
// count includes it, a new record is not part of the table.
#include <cstring>
#include <fcntl.h>

#include "engine/error.h"
#include "engine/paradox/px_bytes.h"
#include "engine/paradox/px_field_codec.h"
#include "engine/paradox/px_primary_index.h"
#include "engine/paradox/px_table.h"
#include "engine/value_rules.h"

namespace orvane::engine::paradox {

void PxTable::requireWritable() const
{
    if (!readOnlyReason_.empty()) fail(ErrorCode::ReadOnly, readOnlyReason_);
}

int PxTable::writeFd()
{
    if (!writeFd_.valid()) {
        writeFd_ = files::FileHandle(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
        if (!writeFd_.valid())
            fail(ErrorCode::PermissionDenied, "The table file " + quote(path_) + " cannot be opened for writing.");
    }
    return writeFd_.get();
}

void PxTable::writeHeaderCounts(std::uint32_t records, int fileBlocks, int firstBlock, int lastBlock)
{
    std::uint8_t head[0x3C];
    if (files::readAt(writeFd(), path_, head, sizeof head, 0) < sizeof head)
        fail(ErrorCode::DatabaseDamaged, "The Paradox file " + quote(path_) + " is damaged: its header is cut short.");
    putLe32(head + 0x06, records);
    putLe16(head + 0x0A, static_cast<std::uint32_t>(fileBlocks));
    putLe16(head + 0x0C, static_cast<std::uint32_t>(fileBlocks));
    putLe16(head + 0x0E, static_cast<std::uint32_t>(firstBlock));
    putLe16(head + 0x10, static_cast<std::uint32_t>(lastBlock));
    head[0x2D] = static_cast<std::uint8_t>(head[0x2D] + 1);  // the header's change count
    putLe16(head + 0x3A, static_cast<std::uint32_t>(fileBlocks));
    files::writeAt(writeFd(), path_, head, sizeof head, 0);
    header_.numRecords = records;
    header_.fileBlocks = fileBlocks;
    header_.firstBlock = firstBlock;
    header_.lastBlock = lastBlock;
    blockRecords_ = records;
}

// A write cut short leaves the header counting fewer records than the
// blocks hold (they are right). The count is put right before the next
// change, so that a kill during that one leaves it behind by that change
// alone, never by two.
void PxTable::mendRecordCount()
{
    if (header_.numRecords == blockRecords_) return;
    writeHeaderCounts(blockRecords_, header_.fileBlocks, header_.firstBlock, header_.lastBlock);
    if (options_.syncWrites) files::syncData(writeFd(), path_);
    finishWrite();
}

Record PxTable::append(const std::vector<Value>& values)
{
    requireWritable();
    files::FileLock lock(writeFd(), path_, true);
    refresh();
    recheckUnderLock();
    requireWritable();
    mendRecordCount();
    std::vector<std::uint8_t> rec(static_cast<std::size_t>(header_.recordSize), 0);
    for (std::size_t i = 0; i < header_.fields.size(); ++i)
        encodeField(header_.fields[i], fields_[i], coerceToField(values[i], fields_[i]), *page_, rec.data());

    if (keyed()) {
        const bool inPlace = beginIndexChange();
        const RecordPlace place = insertKeyed(rec);
        finishIndexChange(IndexedChange{{}, std::string(rec.begin(), rec.end()), place.block}, inPlace);
        auto stored = at(place);
        if (!stored) fail(ErrorCode::Internal, "The new record of " + quote(name_) + " could not be read back.");
        return *stored;
    }
    const int capacity = header_.recordsPerBlock();
    RecordPlace place;
    std::uint32_t lastBlock = chain_.empty() ? 0 : chain_.back();
    int fileBlocks = blocksInUse();
    int firstBlock = header_.firstBlock;
    if (lastBlock != 0 && counts_.back() < capacity) {
        place = RecordPlace{lastBlock, counts_.back()};
        files::writeAt(writeFd(), path_, rec.data(), rec.size(),
                       blockOffset(lastBlock) + 6 + static_cast<std::uint64_t>(place.slot) * rec.size());
        if (options_.syncWrites) files::syncData(writeFd(), path_);
        std::uint8_t add[2];
        putLe16(add, static_cast<std::uint32_t>(place.slot * header_.recordSize));
        files::writeAt(writeFd(), path_, add, 2, blockOffset(lastBlock) + 4);
        ++counts_.back();
    } else {
        // A new block after every block of the file, linked in after it is written.
        if (fileBlocks >= 65535)
            fail(ErrorCode::InvalidSize, "The table " + quote(name_) + " is full: a Paradox table holds at most 65,535 blocks.");
        const std::uint32_t number = static_cast<std::uint32_t>(fileBlocks) + 1;
        std::vector<std::uint8_t> block(static_cast<std::size_t>(header_.blockSize), 0);
        putLe16(block.data() + 0, 0);
        putLe16(block.data() + 2, lastBlock);
        putLe16(block.data() + 4, 0);
        std::memcpy(block.data() + 6, rec.data(), rec.size());
        files::writeAt(writeFd(), path_, block.data(), block.size(), blockOffset(number));
        if (options_.syncWrites) files::syncData(writeFd(), path_);
        if (lastBlock != 0) {
            std::uint8_t next[2];
            putLe16(next, number);
            files::writeAt(writeFd(), path_, next, 2, blockOffset(lastBlock));
        } else {
            firstBlock = static_cast<int>(number);
        }
        fileBlocks = static_cast<int>(number);
        lastBlock = number;
        place = RecordPlace{number, 0};
        chainInsert(chain_.size(), number, 1);
    }
    writeHeaderCounts(blockRecords_ + 1, fileBlocks, firstBlock, static_cast<int>(lastBlock));
    if (options_.syncWrites) files::syncData(writeFd(), path_);
    finishWrite();
    auto stored = at(place);
    if (!stored) fail(ErrorCode::Internal, "The new record of " + quote(name_) + " could not be read back.");
    return *stored;
}

std::vector<std::uint8_t> PxTable::storedRecord(const Record& original, RecordPlace& p)
{
    if (keyed()) {
        const KeyPlace k = locate(keyOfBookmark(original.key));
        if (!k.found) fail(ErrorCode::RecordDeleted, "The record has been deleted from the table " + quote(name_) + ".");
        p = RecordPlace{chain_[k.chainIndex], static_cast<std::uint32_t>(k.slot)};
    } else {
        p = placeOf(original.key);
    }
    auto now = at(p);
    if (!now) fail(ErrorCode::RecordDeleted, "The record has been deleted from the table " + quote(name_) + ".");
    if (now->values != original.values)
        fail(ErrorCode::RecordChanged, "The record was changed or moved in the table " + quote(name_) +
                                           " since it was read; read it again.");
    const Block& b = loadBlock(p.block);
    const auto* rec = b.bytes.data() + 6 + static_cast<std::size_t>(p.slot) * header_.recordSize;
    return std::vector<std::uint8_t>(rec, rec + header_.recordSize);
}

Record PxTable::update(const Record& original, const std::vector<Value>& values)
{
    requireWritable();
    files::FileLock lock(writeFd(), path_, true);
    refresh();
    recheckUnderLock();
    requireWritable();
    mendRecordCount();
    RecordPlace p;
    std::vector<std::uint8_t> rec = storedRecord(original, p);
    const std::string before(rec.begin(), rec.end());
    // Only the fields that changed are written, so the others keep their stored bytes.
    for (std::size_t i = 0; i < header_.fields.size(); ++i)
        if (!(values[i] == original.values[i]))
            encodeField(header_.fields[i], fields_[i], coerceToField(values[i], fields_[i]), *page_, rec.data());
    if (keyed()) {
        const std::string newKey = recordKey(header_, rec.data());
        const std::string oldKey =
            recordKey(header_, loadBlock(p.block).bytes.data() + 6 + static_cast<std::size_t>(p.slot) * rec.size());
        if (newKey != oldKey) {
            // A new key moves the record: refused before anything is written
            // when the key is taken. The new copy goes in first (a whole
            // insert, .PX and counts included), and only then does the old
            // one go: a crash in between leaves both, never neither.
            if (locate(newKey).found)
                fail(ErrorCode::DuplicateValue, "The table " + quote(name_) + " already has a record with this key; "
                                                "the key of a keyed table is unique.");
            const bool inPlace = beginIndexChange();
            insertKeyed(rec);
            // The insert may have split the old record's block: found again by its key.
            const KeyPlace old = locate(oldKey);
            if (!old.found) fail(ErrorCode::Internal, "The old copy of a moved record of " + quote(name_) + " is gone.");
            removeAt(RecordPlace{chain_[old.chainIndex], static_cast<std::uint32_t>(old.slot)});
            const KeyPlace moved = locate(newKey);
            if (!moved.found) fail(ErrorCode::Internal, "The changed record of " + quote(name_) + " could not be read back.");
            const RecordPlace to{chain_[moved.chainIndex], static_cast<std::uint32_t>(moved.slot)};
            finishIndexChange(IndexedChange{before, std::string(rec.begin(), rec.end()), to.block}, inPlace);
            auto stored = at(to);
            if (!stored) fail(ErrorCode::Internal, "The changed record of " + quote(name_) + " could not be read back.");
            return *stored;
        }
    }
    // The secondary indexes change only when a field they index does.
    bool indexedChange = false;
    for (const auto& index : keptIndexes()) {
        const PxField& f = header_.fields[static_cast<std::size_t>(index.field)];
        if (std::memcmp(before.data() + f.offset, rec.data() + f.offset, static_cast<std::size_t>(f.size)) != 0)
            indexedChange = true;
    }
    const bool inPlace = indexedChange && beginIndexChange();
    files::writeAt(writeFd(), path_, rec.data(), rec.size(),
                   blockOffset(p.block) + 6 + static_cast<std::uint64_t>(p.slot) * rec.size());
    if (options_.syncWrites) files::syncData(writeFd(), path_);
    cache_ = Block{};
    if (indexedChange) finishIndexChange(IndexedChange{before, std::string(rec.begin(), rec.end()), p.block}, inPlace);
    auto stored = at(p);
    if (!stored) fail(ErrorCode::Internal, "The record of " + quote(name_) + " could not be read back.");
    return *stored;
}

void PxTable::remove(const Record& original)
{
    requireWritable();
    files::FileLock lock(writeFd(), path_, true);
    refresh();
    recheckUnderLock();
    requireWritable();
    mendRecordCount();
    RecordPlace p;
    const std::vector<std::uint8_t> stored = storedRecord(original, p);
    const bool inPlace = beginIndexChange();
    removeAt(p);
    finishIndexChange(IndexedChange{std::string(stored.begin(), stored.end()), {}, 0}, inPlace);
}

// The header's count goes down first, so that a delete cut short leaves the
// header counting fewer records than the blocks hold (the record is still
// there), never more.
void PxTable::removeAt(const RecordPlace& p)
{
    // The records after it move up one place and the block's count goes down
    // by one; a block left empty leaves the chain.
    Block b = loadBlock(p.block);
    const std::size_t size = static_cast<std::size_t>(header_.recordSize);
    const std::size_t at = 6 + static_cast<std::size_t>(p.slot) * size;
    std::memmove(b.bytes.data() + at, b.bytes.data() + at + size, b.bytes.size() - at - size);
    std::memset(b.bytes.data() + b.bytes.size() - size, 0, size);
    const int left = b.records - 1;
    IndexChange change;
    change.findKey = recordKey(header_, loadBlock(p.block).bytes.data() + 6);
    change.block = p.block;
    change.count = left;
    change.firstKey = recordKey(header_, b.bytes.data() + 6);
    pendingChange_ = change;
    writeHeaderCounts(blockRecords_ - 1, header_.fileBlocks, header_.firstBlock, header_.lastBlock);
    if (options_.syncWrites) files::syncData(writeFd(), path_);
    if (keyed()) {
        // The index before the blocks: until they change, the header counts
        // fewer records than they hold, which marks the index as in doubt.
        if (left == 0) {
            counts_[static_cast<std::size_t>(chainIndex(p.block))] = 0;  // left out of a whole rewrite
        } else {
            --counts_[static_cast<std::size_t>(chainIndex(p.block))];
        }
        updatePrimaryIndex();
        if (left == 0) counts_[static_cast<std::size_t>(chainIndex(p.block))] = 1;
        else ++counts_[static_cast<std::size_t>(chainIndex(p.block))];
    }
    if (left == 0) {
        unlinkBlock(p.block);
        return;
    }
    putLe16(b.bytes.data() + 4, static_cast<std::uint32_t>(static_cast<std::uint16_t>((left - 1) * header_.recordSize)));
    writeBlockPrefix(b);  // the count and the records in one write
    if (options_.syncWrites) files::syncData(writeFd(), path_);
    --counts_[static_cast<std::size_t>(chainIndex(p.block))];
    finishWrite();
}

// Takes an emptied block (its record already uncounted in the header) out
// of the chain: the block before it is linked past it, then the header's
// first and last blocks change, and only then is the block marked empty, so
// that a chain cut short at any point still reaches every counted record.
void PxTable::unlinkBlock(std::uint32_t number)
{
    const long i = chainIndex(number);
    const std::uint32_t prev = i > 0 ? chain_[static_cast<std::size_t>(i) - 1] : 0;
    const std::uint32_t next = static_cast<std::size_t>(i) + 1 < chain_.size() ? chain_[static_cast<std::size_t>(i) + 1] : 0;
    unlinked_.push_back({number, {prev, next}});
    std::uint8_t two[2];
    if (prev != 0) {
        putLe16(two, next);
        files::writeAt(writeFd(), path_, two, 2, blockOffset(prev));
    }
    if (next != 0) {
        putLe16(two, prev);
        files::writeAt(writeFd(), path_, two, 2, blockOffset(next) + 2);
    }
    if (options_.syncWrites) files::syncData(writeFd(), path_);
    const int first = prev == 0 ? static_cast<int>(next) : header_.firstBlock;
    const int last = next == 0 ? static_cast<int>(prev) : header_.lastBlock;
    writeHeaderCounts(blockRecords_, header_.fileBlocks, first, last);  // the record is uncounted already
    if (options_.syncWrites) files::syncData(writeFd(), path_);
    std::uint8_t head[6];
    putLe16(head, 0);
    putLe16(head + 2, 0);
    putLe16(head + 4, static_cast<std::uint32_t>(static_cast<std::uint16_t>(-header_.recordSize)));
    files::writeAt(writeFd(), path_, head, 6, blockOffset(number));
    if (options_.syncWrites) files::syncData(writeFd(), path_);
    chainErase(static_cast<std::size_t>(i));
    finishWrite();
}

} // namespace orvane::engine::paradox
