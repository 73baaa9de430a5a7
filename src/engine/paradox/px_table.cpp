// Reading a Paradox table: the block chain, records and the reasons a table
// opens read-only.
#include "engine/paradox/px_table.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "engine/error.h"
#include "engine/paradox/px_bytes.h"
#include "engine/paradox/px_crypt.h"
#include "engine/paradox/px_directory.h"
#include "engine/paradox/px_field_codec.h"
#include "engine/paradox/px_locks.h"
#include "engine/paradox/px_primary_index.h"

namespace orvane::engine::paradox {
namespace {

std::string joinProblems(const std::vector<std::string>& p)
{
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i) out += (i ? "; " : "") + p[i];
    return out;
}

std::string hexByte(std::uint8_t b)
{
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

} // namespace

PxTable::PxTable(std::string path, std::string name, const TableOptions& options)
    : path_(std::move(path)), name_(std::move(name)), options_(options), blobs_(siblingFile(path_, ".MB"))
{
    fd_ = files::FileHandle(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_.valid()) fail(ErrorCode::PermissionDenied, "The table file " + quote(path_) + " cannot be read.");
    header_ = readHeader(fd_.get(), path_);
    const bool indexFile = options_.secondaryIndexFile && (header_.fileType == filetype::SecondaryIndex ||
                                                           header_.fileType == filetype::IncSecondaryIndex);
    if (!header_.isTable() && !indexFile)
        fail(ErrorCode::NotADatabase, "The file " + quote(path_) + " is a Paradox index file, not a table.");
    if (header_.encryption != 0) {
        // The password is checked against the key the header keeps; it is
        // never part of a message.
        if (options_.password.empty())
            fail(ErrorCode::Encrypted, "The table " + quote(name_) + " is protected by a password: give it with "
                                       "PWD= in the connect string, or Password= in the [Paradox] section of "
                                       "korrib.ini.");
        if (passwordKey(options_.password) != header_.encryption)
            fail(ErrorCode::Encrypted, "The password given is not the password of the table " + quote(name_) + ".");
        cryptKey_ = header_.encryption;
        blobs_.setKey(cryptKey_);
    }
    int page = header_.codePage != 0 ? header_.codePage : options_.defaultCodePage;
    if (!PxCodePage::supported(page)) page = options_.defaultCodePage;
    page_ = &PxCodePage::get(page);
    for (const auto& f : header_.fields) fields_.push_back(engineField(f, *page_));
    if (blobs_.path().empty()) {
        for (const auto& f : header_.fields)
            if (f.type >= ftype::Memo && f.type <= ftype::Graphic) {
                blobs_ = BlobFile(path_.substr(0, path_.size() - 3) + ".MB");
                break;
            }
    }
    lookAround();
    readChain();
    rememberState();
}

void PxTable::refresh()
{
    struct stat now {}, open {};
    const bool there = ::stat(path_.c_str(), &now) == 0;
    if (!there && errno == ENOENT)
        fail(ErrorCode::TableNotFound, "The table " + quote(name_) + " was deleted since it was opened.");
    if (!there || ::fstat(fd_.get(), &open) != 0 || now.st_ino != open.st_ino || now.st_dev != open.st_dev)
        fail(ErrorCode::RecordChanged, "The table " + quote(name_) + " was rewritten or removed since it was opened "
                                       "(a field was added?); open it again.");
    cache_ = Block{};
    // Unless the header or the file's size changed, the chain read before
    // (and kept up to date by this table's own writes) still holds.
    std::uint8_t fixed[sizeof knownFixed_];
    if (stateKnown_ && files::readAt(fd_.get(), path_, fixed, sizeof fixed, 0) == sizeof fixed &&
        std::memcmp(fixed, knownFixed_, sizeof fixed) == 0 && files::fileSize(fd_.get(), path_) == knownSize_)
        return;
    header_ = readHeader(fd_.get(), path_);
    readChain();
    rememberState();
}

void PxTable::rememberState()
{
    stateKnown_ = files::readAt(fd_.get(), path_, knownFixed_, sizeof knownFixed_, 0) == sizeof knownFixed_;
    knownSize_ = files::fileSize(fd_.get(), path_);
}

void PxTable::finishWrite()
{
    cache_ = Block{};
    if (damage_.empty()) rememberState();
    else stateKnown_ = false;
}

void PxTable::chainInsert(std::size_t at, std::uint32_t block, int count)
{
    chain_.insert(chain_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint16_t>(block));
    counts_.insert(counts_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint16_t>(count));
    if (block >= indexOf_.size()) indexOf_.resize(block + 1, -1);
    for (std::size_t i = at; i < chain_.size(); ++i) indexOf_[chain_[i]] = static_cast<std::int32_t>(i);
    diskBlocks_ = std::max(diskBlocks_, static_cast<int>(block));
}

void PxTable::chainErase(std::size_t at)
{
    indexOf_[chain_[at]] = -1;
    chain_.erase(chain_.begin() + static_cast<std::ptrdiff_t>(at));
    counts_.erase(counts_.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t i = at; i < chain_.size(); ++i) indexOf_[chain_[i]] = static_cast<std::int32_t>(i);
}

std::uint64_t PxTable::blockOffset(std::uint32_t number) const
{
    return static_cast<std::uint64_t>(header_.headerSize) +
           static_cast<std::uint64_t>(number - 1) * static_cast<std::uint64_t>(header_.blockSize);
}

// Follows the chain from the first block, checking each block against the
// file: a chain that loops, leaves the file or disagrees with the header's
// counts is damage, and what was read up to that point is the table.
void PxTable::readChain()
{
    damage_.clear();
    chain_.clear();
    counts_.clear();
    const std::uint64_t size = files::fileSize(fd_.get(), path_);
    // Blocks whose 6-byte head lies inside the file.
    const std::uint64_t firstData = static_cast<std::uint64_t>(header_.headerSize) + 6;
    const std::uint64_t blocksInFile =
        size >= firstData ? (size - firstData) / static_cast<std::uint64_t>(header_.blockSize) + 1 : 0;
    indexOf_.assign(static_cast<std::size_t>(std::min<std::uint64_t>(blocksInFile, 65535)) + 1, -1);
    diskBlocks_ = static_cast<int>(std::min<std::uint64_t>(blocksInFile, 65535));
    std::uint64_t records = 0;
    std::uint32_t n = header_.numRecords == 0 && header_.fileBlocks == 0 ? 0 : static_cast<std::uint32_t>(header_.firstBlock);
    const int capacity = header_.recordsPerBlock();
    while (n != 0) {
        if (n >= indexOf_.size()) {
            damage_.push_back("block " + std::to_string(n) + " lies past the end of the file");
            break;
        }
        if (indexOf_[n] >= 0) {
            damage_.push_back("the chain of blocks returns to block " + std::to_string(n));
            break;
        }
        std::uint8_t head[6];
        if (readBlockBytes(n, 0, head, 6) < 6) {
            damage_.push_back("block " + std::to_string(n) + " is cut short");
            break;
        }
        const int add = static_cast<std::int16_t>(le16(head + 4));
        int count = add < 0 ? 0 : add / header_.recordSize + 1;
        if (count > capacity) {
            damage_.push_back("block " + std::to_string(n) + " claims more records than fit");
            count = capacity;
        }
        const std::uint64_t end = blockOffset(n) + 6 + static_cast<std::uint64_t>(count) * header_.recordSize;
        if (end > size) {
            damage_.push_back("block " + std::to_string(n) + " is cut short");
            count = static_cast<int>((size > blockOffset(n) + 6 ? size - blockOffset(n) - 6 : 0) / header_.recordSize);
        }
        // A block's link back is not followed (the chain is read forwards), and
        // a write cut short can leave it behind, so it is no damage.
        indexOf_[n] = static_cast<std::int32_t>(chain_.size());
        chain_.push_back(static_cast<std::uint16_t>(n));
        counts_.push_back(static_cast<std::uint16_t>(count));
        records += static_cast<std::uint64_t>(count);
        n = le16(head);
    }
    // The header's count is written after the blocks, so a write cut short
    // leaves it below theirs: the blocks are right, and the next write counts
    // them again. A count above the blocks' means records are missing.
    if (damage_.empty() && records < header_.numRecords)
        damage_.push_back("the header counts " + std::to_string(header_.numRecords) + " records, the blocks hold " +
                          std::to_string(records));
    blockRecords_ = static_cast<std::uint32_t>(records);
    if (records > header_.numRecords) indexInDoubt_ = true;

    decideWritable();
}

// A table is written in place when it is a sound 3.0 or 3.5 unkeyed table
// that no other program has locked and nothing else depends on.
// What the directory says about the table: its own files and other
// programs' locks. Read at open and at every requery, not at every move.
void PxTable::lookAround()
{
    if (options_.secondaryIndexFile) {
        // An index file: its primary index is its .Ynn; it has no indexes of its own.
        const std::string y = companionOf(path_);
        pxPath_ = ::access(y.c_str(), F_OK) == 0 ? y : std::string();
        secondaries_ = {};
    } else {
        pxPath_ = keyed() ? siblingFile(path_, ".PX") : std::string();
        secondaries_ = inspectSecondaryIndexes(path_, header_);
    }
    if (auto holder = lockHolder(path_); !holder.empty())
        directoryReason_ = holder + ".";
    else if (!secondaries_.reason.empty())
        directoryReason_ = secondaries_.reason;
    else if (::access(path_.c_str(), W_OK) != 0)
        directoryReason_ = "its file cannot be written.";
    else
        directoryReason_.clear();
}

std::string PxTable::damage() const { return joinProblems(damage_); }

void PxTable::decideWritable()
{
    const std::string table = "The table " + quote(name_) + " is open read-only";
    if (!damage_.empty()) {
        readOnlyReason_ = table + " because it is damaged: " + joinProblems(damage_) +
                          ". Only the records that can be read are shown.";
    } else if (!options_.readOnlyReason.empty()) {
        readOnlyReason_ = options_.readOnlyReason;
    } else if (cryptKey_ != 0) {
        readOnlyReason_ = table + ": it is protected by a password; Orvane reads protected tables but does not "
                                  "write them.";
    } else if (header_.versionByte > 4) {
        readOnlyReason_ = table + ": it is a Paradox " + header_.versionName() + " table (file version " +
                          hexByte(header_.versionByte) + "), which Orvane reads but does not write.";
    } else if (keyed() && pxPath_.empty()) {
        readOnlyReason_ = table + ": it is keyed and its primary index (.PX) is missing.";
    } else if (keyed() && header_.sortOrder != 0) {
        readOnlyReason_ = table + ": its sort order (" + hexByte(header_.sortOrder) +
                          ") is not one Orvane knows; only the ASCII order is kept by Orvane.";
    } else if (header_.writeProtected) {
        readOnlyReason_ = table + ": it is marked write-protected.";
    } else if (!directoryReason_.empty()) {
        readOnlyReason_ = table + ": " + directoryReason_;
    } else {
        readOnlyReason_.clear();
    }
}

std::size_t PxTable::readBlockBytes(std::uint32_t number, std::size_t at, std::uint8_t* out, std::size_t len)
{
    if (cryptKey_ == 0) return files::readAt(fd_.get(), path_, out, len, blockOffset(number) + at);
    // Each chunk deciphered by its place in the block and the block's number.
    return readDeciphered(fd_.get(), path_, out, len, blockOffset(number), blockOffset(number) + at,
                          [&](std::uint8_t* chunk, std::uint64_t c) {
                              decryptDataChunk(chunk, cryptKey_, static_cast<unsigned>(c), number);
                          });
}

long PxTable::chainIndex(std::uint32_t number) const
{
    if (number == 0 || number >= indexOf_.size()) return -1;
    return indexOf_[number];
}

int PxTable::recordsIn(std::uint32_t number)
{
    long i = chainIndex(number);
    return i < 0 ? 0 : counts_[static_cast<std::size_t>(i)];
}

const PxTable::Block& PxTable::loadBlock(std::uint32_t number)
{
    if (cache_.number == number) return cache_;
    long i = chainIndex(number);
    cache_.number = 0;
    cache_.records = i < 0 ? 0 : counts_[static_cast<std::size_t>(i)];
    const std::size_t bytes = 6 + static_cast<std::size_t>(cache_.records) * header_.recordSize;
    cache_.bytes.resize(bytes);
    if (readBlockBytes(number, 0, cache_.bytes.data(), bytes) < bytes)
        fail(ErrorCode::DatabaseDamaged, "The Paradox file " + quote(path_) + " is damaged: block " +
                                             std::to_string(number) + " is cut short.");
    cache_.number = number;
    return cache_;
}

void PxTable::decodeInto(const Block& b, int slot, Record& r)
{
    const std::uint8_t* rec = b.bytes.data() + 6 + static_cast<std::size_t>(slot) * header_.recordSize;
    r.values.resize(header_.fields.size());
    for (std::size_t i = 0; i < header_.fields.size(); ++i) decodeField(header_.fields[i], rec, *page_, blobs_, r.values[i]);
    r.key = keyBookmarks() ? bookmarkOfKey(recordKey(header_, rec)) : keyOf(RecordPlace{b.number, static_cast<std::uint32_t>(slot)});
}

Record PxTable::decode(const Block& b, int slot)
{
    Record r;
    decodeInto(b, slot, r);
    return r;
}

std::optional<Record> PxTable::at(const RecordPlace& p)
{
    if (static_cast<int>(p.slot) >= recordsIn(p.block)) return std::nullopt;
    return decode(loadBlock(p.block), static_cast<int>(p.slot));
}

std::optional<Record> PxTable::first()
{
    lookAround();
    refresh();
    for (std::size_t i = 0; i < chain_.size(); ++i)
        if (counts_[i] > 0) return decode(loadBlock(chain_[i]), 0);
    return std::nullopt;
}

std::optional<Record> PxTable::last()
{
    refresh();
    for (std::size_t i = chain_.size(); i-- > 0;)
        if (counts_[i] > 0) return decode(loadBlock(chain_[i]), counts_[i] - 1);
    return std::nullopt;
}

std::optional<Record> PxTable::after(const Record& from)
{
    if (keyBookmarks()) {
        // The record after `from`'s key, whether `from` is still there or not.
        const KeyPlace k = locate(keyOfBookmark(from.key));
        if (chain_.empty()) return std::nullopt;
        RecordPlace p{chain_[k.chainIndex], static_cast<std::uint32_t>(k.slot)};
        if (!k.found) {
            if (auto here = at(p)) return here;
            return stepForward(p);
        }
        return stepForward(p);
    }
    RecordPlace p = placeOf(from.key);
    long i = chainIndex(p.block);
    if (i < 0) {
        // Deleted with its block: continue at the block that followed it.
        for (auto it = unlinked_.rbegin(); it != unlinked_.rend(); ++it)
            if (it->first == p.block) {
                const std::uint32_t next = it->second.second;
                if (next == 0 || chainIndex(next) < 0) return std::nullopt;
                if (recordsIn(next) > 0) return decode(loadBlock(next), 0);
                return after(Record{keyOf(RecordPlace{next, 0}), {}});
            }
        return std::nullopt;
    }
    if (auto here = at(p); here && here->values != from.values) return here;  // `from` left its place
    if (static_cast<int>(p.slot) + 1 < counts_[static_cast<std::size_t>(i)])
        return decode(loadBlock(p.block), static_cast<int>(p.slot) + 1);
    for (std::size_t j = static_cast<std::size_t>(i) + 1; j < chain_.size(); ++j)
        if (counts_[j] > 0) return decode(loadBlock(chain_[j]), 0);
    return std::nullopt;
}

std::optional<Record> PxTable::before(const Record& from)
{
    if (keyBookmarks()) {
        const KeyPlace k = locate(keyOfBookmark(from.key));
        if (chain_.empty()) return std::nullopt;
        return before(RecordPlace{chain_[k.chainIndex], static_cast<std::uint32_t>(k.slot)});
    }
    return before(placeOf(from.key));
}

std::optional<Record> PxTable::atKey(std::string_view key)
{
    if (keyBookmarks()) {
        const KeyPlace k = locate(keyOfBookmark(key));
        if (!k.found) return std::nullopt;
        return at(RecordPlace{chain_[k.chainIndex], static_cast<std::uint32_t>(k.slot)});
    }
    return at(placeOf(key));
}

// The record after place `p` (which holds one) in chain order.
std::optional<Record> PxTable::stepForward(const RecordPlace& p)
{
    long i = chainIndex(p.block);
    if (i < 0) return std::nullopt;
    if (static_cast<int>(p.slot) + 1 < counts_[static_cast<std::size_t>(i)])
        return decode(loadBlock(p.block), static_cast<int>(p.slot) + 1);
    for (std::size_t j = static_cast<std::size_t>(i) + 1; j < chain_.size(); ++j)
        if (counts_[j] > 0) return decode(loadBlock(chain_[j]), 0);
    return std::nullopt;
}

std::optional<Record> PxTable::before(const RecordPlace& p)
{
    long i = chainIndex(p.block);
    if (i < 0) {
        for (auto it = unlinked_.rbegin(); it != unlinked_.rend(); ++it)
            if (it->first == p.block) {
                const std::uint32_t prev = it->second.first;
                if (prev == 0 || chainIndex(prev) < 0) return std::nullopt;
                return before(RecordPlace{prev, static_cast<std::uint32_t>(recordsIn(prev))});
            }
        return std::nullopt;
    }
    if (p.slot > 0) {
        int slot = std::min<int>(static_cast<int>(p.slot) - 1, counts_[static_cast<std::size_t>(i)] - 1);
        if (slot >= 0) return decode(loadBlock(p.block), slot);
    }
    for (long j = i - 1; j >= 0; --j)
        if (counts_[static_cast<std::size_t>(j)] > 0)
            return decode(loadBlock(chain_[static_cast<std::size_t>(j)]), counts_[static_cast<std::size_t>(j)] - 1);
    return std::nullopt;
}

void PxTable::scan(const std::function<bool(const Record&)>& visit)
{
    refresh();
    Record r;
    for (std::size_t i = 0; i < chain_.size(); ++i) {
        if (counts_[i] == 0) continue;
        const Block& b = loadBlock(chain_[i]);
        for (int s = 0; s < b.records; ++s) {
            decodeInto(b, s, r);
            if (!visit(r)) return;
        }
    }
}

void PxTable::scanRaw(const std::function<void(const std::uint8_t*, std::uint32_t)>& visit)
{
    refresh();
    for (std::size_t i = 0; i < chain_.size(); ++i) {
        if (counts_[i] == 0) continue;
        const Block& b = loadBlock(chain_[i]);
        for (int s = 0; s < b.records; ++s)
            visit(b.bytes.data() + 6 + static_cast<std::size_t>(s) * header_.recordSize, b.number);
    }
}

PxTable::~PxTable()
{
    try {
        endAppendGroup();
    } catch (const Error&) {
        // Nothing to report to: the next write to the table writes the indexes.
    }
}

void PxTable::endAppendGroup()
{
    groupAppends_ = false;
    if (!indexesBehind_) return;
    files::FileLock lock(writeFd(), path_, true);
    try {
        refresh();
    } catch (const Error& e) {
        // Rewritten (its indexes with it) or deleted since: nothing is left behind.
        if (e.code() == ErrorCode::RecordChanged || e.code() == ErrorCode::TableNotFound) return;
        throw;
    }
    recheckUnderLock();
    if (readOnly()) return;  // another program holds the table now
    writeSecondaryIndexes(writeFd());
}

void PxTable::writeSecondaryIndexes(int modeFd)
{
    indexesBehind_ = false;
    indexTables_.clear();  // their files are replaced
    for (const auto& index : secondaries_.kept)
        writeSecondaryIndex(index, header_, [&](const auto& visit) { scanRaw(visit); }, modeFd, options_.syncWrites);
}

// The directory is read again only when its entries may have changed since
// the last look: its modification time moved, or it was so recent then that
// a change in the same tick of the clock would not have moved it.
void PxTable::recheckUnderLock()
{
    struct stat dir {};
    if (::stat(directoryOf(path_).c_str(), &dir) != 0) {
        lookAround();
    } else {
        const timespec m = dir.st_mtim;
        const bool same = directoryKnown_ && m.tv_sec == directoryTime_.tv_sec && m.tv_nsec == directoryTime_.tv_nsec;
        if (!same || directoryRecent_) {
            timespec now {};
            ::clock_gettime(CLOCK_REALTIME, &now);
            lookAround();
            directoryKnown_ = true;
            directoryTime_ = m;
            // File times come from a clock that ticks every few milliseconds
            // (10 at the slowest tick the kernel has).
            const long long sinceNs =
                (static_cast<long long>(now.tv_sec) - m.tv_sec) * 1000000000LL + (now.tv_nsec - m.tv_nsec);
            directoryRecent_ = sinceNs < 20000000LL;
        }
    }
    decideWritable();
}

std::string PxTable::bookmarkOfKey(const std::string& key)
{
    static const char* digits = "0123456789abcdef";
    std::string out = "k";
    for (unsigned char c : key) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string PxTable::keyOfBookmark(std::string_view bookmark) const
{
    auto bad = [&]() {
        fail(ErrorCode::InvalidBookmark, "The bookmark " + quote(bookmark) + " is not a key of the table " + quote(name_) + ".");
    };
    int keySize = 0;
    for (int i = 0; i < header_.keyFields; ++i) keySize += header_.fields[static_cast<std::size_t>(i)].size;
    if (bookmark.size() != 1 + 2 * static_cast<std::size_t>(keySize) || bookmark[0] != 'k') bad();
    std::string key;
    for (std::size_t i = 1; i + 1 < bookmark.size(); i += 2) {
        int v = 0;
        auto r = std::from_chars(bookmark.data() + i, bookmark.data() + i + 2, v, 16);
        if (r.ec != std::errc() || r.ptr != bookmark.data() + i + 2) bad();
        key += static_cast<char>(v);
    }
    return key;
}

std::string PxTable::keyOf(const RecordPlace& p) { return std::to_string(p.block) + ":" + std::to_string(p.slot); }

RecordPlace PxTable::placeOf(std::string_view key)
{
    auto colon = key.find(':');
    RecordPlace p;
    auto bad = [&]() {
        fail(ErrorCode::InvalidBookmark, "The bookmark " + quote(key) + " is not a record place of a Paradox table.");
    };
    if (colon == std::string_view::npos) bad();
    auto r1 = std::from_chars(key.data(), key.data() + colon, p.block);
    auto r2 = std::from_chars(key.data() + colon + 1, key.data() + key.size(), p.slot);
    if (r1.ec != std::errc() || r1.ptr != key.data() + colon || r2.ec != std::errc() ||
        r2.ptr != key.data() + key.size() || p.block == 0)
        bad();
    return p;
}

} // namespace orvane::engine::paradox
