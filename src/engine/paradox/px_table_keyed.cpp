// Keyed tables: records stay in key order across the blocks of the chain.
// A record goes into the block whose first key is the last not above its
// own; a full block splits in two (or, past the last record of the table, a
// new block begins), and the .PX is written again afterwards, whole, under a
// temporary name, so that it always describes blocks that exist.
//
// Key order is the byte order of the stored key fields, which is the ASCII
// sort order of Paradox (numbers are stored so that bytes sort as they do).
#include <cstring>

#include "engine/error.h"
#include "engine/paradox/px_bytes.h"
#include "engine/paradox/px_primary_index.h"
#include "engine/paradox/px_table.h"

namespace orvane::engine::paradox {

std::string PxTable::firstKeyOf(std::uint32_t block)
{
    std::vector<std::uint8_t> rec(static_cast<std::size_t>(header_.recordSize));
    if (readBlockBytes(block, 6, rec.data(), rec.size()) < rec.size())
        fail(ErrorCode::DatabaseDamaged, "The Paradox file " + quote(path_) + " is damaged: block " +
                                             std::to_string(block) + " is cut short.");
    return recordKey(header_, rec.data());
}

void PxTable::writeBlockPrefix(const Block& b)
{
    files::writeAt(writeFd(), path_, b.bytes.data(), b.bytes.size(), blockOffset(b.number));
}

// The last block whose first key is not above `key` (a binary search over
// the chain), and the slot there of the first record whose key is above it.
PxTable::KeyPlace PxTable::locate(const std::string& key)
{
    KeyPlace out;
    if (chain_.empty()) return out;
    std::size_t lo = 0, hi = chain_.size();
    // The .PX names the block in a few reads; what it says is checked against
    // the blocks (their first keys), and without it the chain is searched.
    if (!indexInDoubt_ && !pxPath_.empty()) {
        const long i = chainIndex(findInPrimaryIndex(pxPath_, key));
        if (i >= 0 && (i == 0 || firstKeyOf(chain_[static_cast<std::size_t>(i)]) <= key) &&
            (static_cast<std::size_t>(i) + 1 == chain_.size() || firstKeyOf(chain_[static_cast<std::size_t>(i) + 1]) > key)) {
            lo = static_cast<std::size_t>(i);
            hi = lo + 1;
        }
    }
    while (hi - lo > 1) {
        std::size_t mid = (lo + hi) / 2;
        if (firstKeyOf(chain_[mid]) <= key) lo = mid;
        else hi = mid;
    }
    out.chainIndex = lo;
    const Block& b = loadBlock(chain_[lo]);
    const std::size_t size = static_cast<std::size_t>(header_.recordSize);
    while (out.slot < b.records) {
        const std::string k = recordKey(header_, b.bytes.data() + 6 + static_cast<std::size_t>(out.slot) * size);
        if (k == key) {
            out.found = true;
            return out;
        }
        if (k > key) break;
        ++out.slot;
    }
    return out;
}

RecordPlace PxTable::insertKeyed(const std::vector<std::uint8_t>& rec)
{
    const std::string key = recordKey(header_, rec.data());
    const std::size_t size = static_cast<std::size_t>(header_.recordSize);
    const int capacity = header_.recordsPerBlock();
    int fileBlocks = blocksInUse();
    int firstBlock = header_.firstBlock;
    int lastBlock = header_.lastBlock;
    RecordPlace place;
    pendingChange_.reset();

    if (chain_.empty()) {
        // The first record: a block of its own.
        const std::uint32_t number = static_cast<std::uint32_t>(fileBlocks) + 1;
        std::vector<std::uint8_t> block(static_cast<std::size_t>(header_.blockSize), 0);
        std::memcpy(block.data() + 6, rec.data(), size);
        files::writeAt(writeFd(), path_, block.data(), block.size(), blockOffset(number));
        fileBlocks = firstBlock = lastBlock = static_cast<int>(number);
        place = RecordPlace{number, 0};
        chainInsert(0, number, 1);
    } else {
        const KeyPlace where = locate(key);
        if (where.found)
            fail(ErrorCode::DuplicateValue, "The table " + quote(name_) + " already has a record with this key; "
                                            "the key of a keyed table is unique.");
        const std::uint32_t number = chain_[where.chainIndex];
        Block b = loadBlock(number);
        const int slot = where.slot;
        IndexChange change;
        change.findKey = recordKey(header_, b.bytes.data() + 6);
        change.block = number;
        if (b.records < capacity) {
            b.bytes.insert(b.bytes.begin() + static_cast<std::ptrdiff_t>(6 + slot * size), rec.begin(), rec.end());
            ++b.records;
            putLe16(b.bytes.data() + 4, static_cast<std::uint32_t>((b.records - 1) * header_.recordSize));
            writeBlockPrefix(b);  // one write: the records and their count
            place = RecordPlace{number, static_cast<std::uint32_t>(slot)};
            counts_[where.chainIndex] = static_cast<std::uint16_t>(b.records);
            change.firstKey = recordKey(header_, b.bytes.data() + 6);
            change.count = b.records;
        } else {
            if (fileBlocks >= 65535)
                fail(ErrorCode::InvalidSize, "The table " + quote(name_) + " is full: a Paradox table holds at most 65,535 blocks.");
            const std::uint32_t fresh = static_cast<std::uint32_t>(fileBlocks) + 1;
            const std::uint32_t after = le16(b.bytes.data());
            const bool atTheEnd = after == 0 && slot == b.records;
            // Records from `split` on move to the new block, which follows this one.
            const int split = atTheEnd ? b.records : b.records / 2;
            std::vector<std::uint8_t> moved(b.bytes.begin() + static_cast<std::ptrdiff_t>(6 + split * size), b.bytes.end());
            b.bytes.resize(6 + static_cast<std::size_t>(split) * size);
            b.records = split;
            std::vector<std::uint8_t>* into = &b.bytes;
            int intoSlot = slot;
            if (slot >= split) {
                into = &moved;
                intoSlot = slot - split;
            }
            into->insert(into->begin() + static_cast<std::ptrdiff_t>((into == &b.bytes ? 6 : 0) + intoSlot * size),
                         rec.begin(), rec.end());
            if (into == &b.bytes) ++b.records;
            const int movedCount = static_cast<int>(moved.size() / size);
            std::vector<std::uint8_t> block(static_cast<std::size_t>(header_.blockSize), 0);
            putLe16(block.data() + 0, after);
            putLe16(block.data() + 2, number);
            putLe16(block.data() + 4, static_cast<std::uint32_t>((movedCount - 1) * header_.recordSize));
            std::memcpy(block.data() + 6, moved.data(), moved.size());
            // The new block first, outside the chain; then the old one, shortened and linked to it.
            files::writeAt(writeFd(), path_, block.data(), block.size(), blockOffset(fresh));
            if (options_.syncWrites) files::syncData(writeFd(), path_);
            // Readers that take the blocks in file order (pxlib) see it from here
            // on; its records are still in the old block too, and the count is old.
            writeHeaderCounts(blockRecords_, static_cast<int>(fresh), firstBlock, lastBlock);
            if (options_.syncWrites) files::syncData(writeFd(), path_);
            putLe16(b.bytes.data() + 0, fresh);
            putLe16(b.bytes.data() + 4, static_cast<std::uint32_t>((b.records - 1) * header_.recordSize));
            std::vector<std::uint8_t> whole(static_cast<std::size_t>(header_.blockSize), 0);
            std::memcpy(whole.data(), b.bytes.data(), b.bytes.size());
            files::writeAt(writeFd(), path_, whole.data(), whole.size(), blockOffset(number));
            if (after != 0) {
                std::uint8_t two[2];
                putLe16(two, fresh);
                files::writeAt(writeFd(), path_, two, 2, blockOffset(after) + 2);
            } else {
                lastBlock = static_cast<int>(fresh);
            }
            fileBlocks = static_cast<int>(fresh);
            counts_[where.chainIndex] = static_cast<std::uint16_t>(b.records);
            chainInsert(where.chainIndex + 1, fresh, movedCount);
            change.firstKey = recordKey(header_, b.bytes.data() + 6);
            change.count = b.records;
            change.added = fresh;
            change.addedKey = recordKey(header_, moved.data());
            change.addedCount = movedCount;
            place = into == &b.bytes ? RecordPlace{number, static_cast<std::uint32_t>(intoSlot)}
                                     : RecordPlace{fresh, static_cast<std::uint32_t>(intoSlot)};
            for (int m = 0; m < movedCount; ++m)
                movedRecords_.emplace_back(reinterpret_cast<const char*>(moved.data()) + static_cast<std::size_t>(m) * size, size);
            movedTo_ = fresh;
        }
        pendingChange_ = change;
    }
    if (options_.syncWrites) files::syncData(writeFd(), path_);
    // The index before the header's count: a crash in between leaves the
    // header counting fewer records than the blocks, which marks the index
    // as one to write again whole (see updatePrimaryIndex).
    updatePrimaryIndex();
    writeHeaderCounts(blockRecords_ + 1, fileBlocks, firstBlock, lastBlock);
    if (options_.syncWrites) files::syncData(writeFd(), path_);
    finishWrite();
    return place;
}

// The index changes in place unless a write was cut short since the table
// was opened: the header then counts fewer records than the blocks (every
// write changes the index before it counts), and the index is written whole.
void PxTable::updatePrimaryIndex()
{
    const bool inPlace = !indexInDoubt_ && pendingChange_ && changePrimaryIndex(pxPath_, *pendingChange_);
    pendingChange_.reset();
    if (!inPlace) rebuildPrimaryIndex();
}

void PxTable::rebuildPrimaryIndex()
{
    pendingChange_.reset();
    indexInDoubt_ = false;
    std::vector<IndexEntry> entries;
    for (std::size_t i = 0; i < chain_.size(); ++i) {
        if (counts_[i] == 0) continue;
        entries.push_back(IndexEntry{firstKeyOf(chain_[i]), chain_[i], counts_[i]});
    }
    writePrimaryIndex(pxPath_, header_, entries, options_.syncWrites,
                      options_.secondaryIndexFile ? filetype::SecondaryY : filetype::PrimaryIndex);
}


} // namespace orvane::engine::paradox
