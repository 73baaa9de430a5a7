// Reading and writing the records of one xBase table. Writes take an
// exclusive advisory lock on the .dbf; an update first re-reads the record
// under the lock and refuses it when it differs from what the row set read;
// an append writes the record before the header's record count.
#include "engine/xbase/xbase_table.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "engine/error.h"
#include "engine/files/directory.h"
#include "engine/xbase/code_page.h"
#include "engine/xbase/field_codec.h"

namespace orvane::engine::xbase {
namespace {

constexpr std::size_t windowBytes = 64 * 1024;

std::string hexByte(std::uint8_t b)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

std::string joinList(const std::vector<std::string>& items)
{
    std::string s;
    for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
    return s;
}

std::uint32_t fptTypeOf(char t) { return t == 'P' ? 0 : t == 'M' ? 1 : 2; }

// A shared lock on the whole file if it can be had at once, released with its owner.
struct SharedLockAttempt {
    explicit SharedLockAttempt(int fd) : fd(fd)
    {
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        while (!(held = ::fcntl(fd, F_OFD_SETLK, &fl) == 0) && errno == EINTR) {
        }
    }
    ~SharedLockAttempt()
    {
        if (!held) return;
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        ::fcntl(fd, F_OFD_SETLK, &fl);
    }
    SharedLockAttempt(const SharedLockAttempt&) = delete;
    SharedLockAttempt& operator=(const SharedLockAttempt&) = delete;
    int fd;
    bool held = false;
};

} // namespace

MemoKind memoKindOfDialect(Dialect d)
{
    switch (d) {
    case Dialect::DBase3: return MemoKind::Dbt3;
    case Dialect::DBase4: return MemoKind::Dbt4;
    default: return MemoKind::Fpt;
    }
}

std::uint8_t versionWithMemo(Dialect d)
{
    switch (d) {
    case Dialect::DBase3: return 0x83;
    case Dialect::DBase4: return 0x8B;
    default: return 0xF5;
    }
}

MemoKind memoKindFor(std::uint8_t version, const std::string& memoPath)
{
    VersionInfo v = versionInfo(version);
    bool fpt = memoPath.size() >= 4 && (memoPath.compare(memoPath.size() - 4, 4, ".fpt") == 0 ||
                                        memoPath.compare(memoPath.size() - 4, 4, ".FPT") == 0 ||
                                        memoPath.compare(memoPath.size() - 4, 4, ".Fpt") == 0);
    if (v.foxPro || fpt) return MemoKind::Fpt;
    if (version == 0x83) return MemoKind::Dbt3;
    return MemoKind::Dbt4;
}

int defaultCodePage(const TableOptions& options, std::uint8_t version)
{
    return (versionInfo(version).foxPro || isFoxPro(options.dialect)) ? options.foxProCodePage : options.dBaseCodePage;
}

DbfHeader readTableHeader(int fd, const std::string& path, const TableOptions& options)
{
    std::uint8_t version = 0;
    files::readAt(fd, path, &version, 1, 0);
    return readDbfHeader(fd, path, defaultCodePage(options, version));
}

XbaseTable::XbaseTable(std::string path, std::string name, const TableOptions& options)
    : path_(std::move(path)), name_(std::move(name)), options_(options)
{
    std::vector<std::string> reasons;
    bool writable = !options.readOnly;
    int fd = ::open(path_.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0 && writable && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) reasons.push_back("its file cannot be written (permission denied)");
    }
    if (fd < 0) {
        if (errno == ENOENT) fail(ErrorCode::TableNotFound, "The table " + quote(name_) + " no longer exists.");
        fail(ErrorCode::PermissionDenied, "The table file " + quote(path_) + " cannot be read: " + std::strerror(errno) + ".");
    }
    files::FileHandle handle(fd);
    header_ = readTableHeader(handle.get(), path_, options);
    int defaultPage = defaultCodePage(options, header_.version);
    // A record length of zero is damage (the table opens read-only, empty);
    // the blocks still need a size.
    records_.emplace(std::move(handle), path_, std::max<std::uint32_t>(header_.recordLength, 1),
                     header_.headerLength);
    version_ = versionInfo(header_.version);
    int page = headerCodePage(header_);
    if (page == 0 && header_.languageDriver != 0 && !version_.dBase2)
        reasons.push_back("its code page (language driver " + hexByte(header_.languageDriver) +
                          ") is not one Orvane can convert; its text is shown as code page " +
                          std::to_string(defaultPage));
    if (page != 0 && !CodePage::supported(page)) {
        reasons.push_back("its code page " + std::to_string(page) + " is not one Orvane can convert");
        page = 0;
    }
    codePage_ = &CodePage::get(page ? page : defaultPage);
    if (!version_.writable)
        reasons.insert(reasons.begin(), std::string("it is a ") + version_.name + " table (version byte " +
                                            hexByte(header_.version) + "), which Orvane reads but does not write");
    if (!header_.problems.empty()) reasons.push_back("it is damaged: " + joinList(header_.problems));

    bool needsMemo = false;
    for (std::size_t i = 0; i < header_.fields.size(); ++i) {
        const auto& d = header_.fields[i];
        if (d.system()) continue;
        fields_.push_back(engineField(d, version_));
        descriptorOf_.push_back(static_cast<int>(i));
        if (isMemoType(d.type, version_)) needsMemo = true;
    }
    if (needsMemo) {
        std::string stem = files::fileStem(path_);
        std::string dir = files::parentDir(path_);
        std::string memoPath = files::findFileNoCase(dir, stem + (version_.foxPro ? ".fpt" : ".dbt"));
        if (memoPath.empty()) memoPath = files::findFileNoCase(dir, stem + (version_.foxPro ? ".dbt" : ".fpt"));
        if (memoPath.empty())
            fail(ErrorCode::MemoFileMissing, "The table " + quote(name_) + " cannot be opened: its memo file " +
                                                 quote(dir + "/" + stem + (version_.foxPro ? ".fpt" : ".dbt")) +
                                                 " is missing.");
        memo_ = std::make_unique<MemoFile>(memoPath, memoKindFor(header_.version, memoPath),
                                           writable && reasons.empty(), name_);
    }
    count_ = header_.usableRecords;
    {
        TableIndexes::Options io;
        io.alias = name_;
        io.writable = writable && reasons.empty();
        io.rebuildHint = "rebuild them with orvane-cli reindex -f " + quote(std::string(dialectName(options.dialect))) +
                         " " + quote(files::parentDir(path_) + "/") + " " + quote(name_);
        indexes_.open(path_, header_, io, count_, [this](std::uint32_t n, std::vector<std::uint8_t>& out) {
            return readRaw(n, out);
        });
        for (const auto& p : indexes_.problems()) reasons.push_back(p);
        dropWindows();
    }
    if (options.readOnly) reasons.insert(reasons.begin(), "the database was opened read-only");
    if (!reasons.empty())
        readOnlyReason_ = "The table " + quote(name_) + " is open read-only: " + joinList(reasons) + ".";
    claim_ = OpenFileClaim(path_);
}

std::string XbaseTable::damage() const { return joinList(header_.problems); }

XbaseTable::~XbaseTable()
{
    try {
        flushAppends();
    } catch (const Error&) {
        // Nothing to report to: the records stay uncounted, the file readable.
    }
    // Closing an index file links the blocks it freed into the file's free
    // list, which only a holder of the table's lock may change: a shared one
    // keeps writers out. Without it at once, those blocks stay unused.
    if (!records_) return;
    SharedLockAttempt lock(records_->fd());
    indexes_.close(lock.held);
}

std::uint32_t XbaseTable::keyNumber(std::string_view key)
{
    if (key.empty() || key.size() > 10) return 0;
    std::uint64_t n = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(n);
}

void XbaseTable::checkSameFile() const
{
    struct stat mine {}, now {};
    if (::fstat(records_->fd(), &mine) != 0) return;
    if (::stat(path_.c_str(), &now) != 0 || mine.st_ino != now.st_ino || mine.st_dev != now.st_dev)
        fail(ErrorCode::RecordChanged, "The table " + quote(name_) +
                                           " was rewritten or removed since it was opened (for example a field was "
                                           "added); open it again.");
}

void XbaseTable::dropWindows()
{
    windowCount_ = 0;
    if (memo_) memo_->dropCache();
}

std::uint32_t XbaseTable::refreshCount()
{
    // The header does not count a group's records yet.
    flushAppends();
    dropWindows();
    if (version_.dBase2 || header_.recordLength == 0) return count_;
    std::uint8_t h[12];
    if (records_->readHeader(h, sizeof h) < sizeof h)
        fail(ErrorCode::DatabaseDamaged, "The table file " + quote(path_) + " was cut short by another program.");
    if (h[0] != header_.version || le16(&h[8]) != header_.headerLength || le16(&h[10]) != header_.recordLength)
        fail(ErrorCode::RecordChanged, "The structure of the table " + quote(name_) +
                                           " was changed by another program since it was opened; open it again.");
    if (header_.recordLength == 0) return count_ = 0;  // a damaged header: no record can be read
    std::uint32_t stated = le32(&h[4]);
    count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(stated, records_->blockCount()));
    return count_;
}

const std::uint8_t* XbaseTable::fetch(std::uint32_t number)
{
    const std::size_t len = header_.recordLength;
    if (number == 0 || number > count_ || len == 0) return nullptr;
    if (windowCount_ == 0 || number < windowFirst_ || number >= windowFirst_ + windowCount_) {
        // Memos are read afresh along with their records, never older than them.
        if (memo_) memo_->dropCache();
        std::uint32_t per = static_cast<std::uint32_t>(std::max<std::size_t>(1, windowBytes / len));
        std::uint32_t n = std::min(per, count_ - number + 1);
        window_.resize(static_cast<std::size_t>(n) * len);
        windowFirst_ = number;
        windowCount_ = static_cast<std::uint32_t>(records_->readBlocks(number - 1, n, window_.data()));
        if (windowCount_ == 0) return nullptr;
    }
    return window_.data() + static_cast<std::size_t>(number - windowFirst_) * len;
}

bool XbaseTable::readRaw(std::uint32_t number, std::vector<std::uint8_t>& out)
{
    const std::uint8_t* p = fetch(number);
    if (!p) return false;
    out.assign(p, p + header_.recordLength);
    return true;
}

void XbaseTable::decodeInto(std::uint32_t number, const std::uint8_t* raw, Record& r) const
{
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    r.key.assign(digits, end);
    r.values.resize(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const auto& d = header_.fields[static_cast<std::size_t>(descriptorOf_[i])];
        std::uint32_t block = 0;
        Value& v = r.values[i];
        decodeField(d, fields_[i], version_, raw + d.offset, *codePage_, block, v);
        if (block != 0 && memo_) {
            if (auto m = memo_->read(block)) {
                if (fields_[i].type == type::Memo)
                    codePage_->decodeTo(v.textBuffer(), m->data.data(), m->data.size());
                else
                    v = Value::bytes(std::move(m->data));
            }
        }
    }
}

Record XbaseTable::decode(std::uint32_t number, const std::uint8_t* raw) const
{
    Record r;
    decodeInto(number, raw, r);
    return r;
}

void XbaseTable::scan(const std::function<bool(const Record&)>& visit)
{
    refreshCount();
    Record r;  // one record, decoded over for each
    for (std::uint32_t n = 1;; ++n) {
        if (n > count_) {
            refreshCount();  // another program may have appended
            if (n > count_) return;
        }
        const std::uint8_t* raw = fetch(n);
        if (!raw) return;
        if (!shown(raw)) continue;
        decodeInto(n, raw, r);
        if (!visit(r)) return;
    }
}

bool XbaseTable::shown(const std::uint8_t* raw) const { return raw[0] != '*' || options_.showDeleted; }

std::optional<Record> XbaseTable::read(std::uint32_t number)
{
    if (number > count_) refreshCount();
    const std::uint8_t* raw = fetch(number);
    if (!raw || !shown(raw)) return std::nullopt;
    return decode(number, raw);
}

std::optional<Record> XbaseTable::seekForward(std::uint32_t number)
{
    bool refreshed = false;
    for (std::uint32_t n = std::max<std::uint32_t>(number, 1);; ++n) {
        if (n > count_) {
            if (refreshed) return std::nullopt;
            refreshCount();  // another program may have appended
            refreshed = true;
            if (n > count_) return std::nullopt;
        }
        const std::uint8_t* raw = fetch(n);
        if (!raw) return std::nullopt;
        if (!shown(raw)) continue;
        return decode(n, raw);
    }
}

std::optional<Record> XbaseTable::seekBackward(std::uint32_t number)
{
    for (std::uint32_t n = std::min(number, count_); n >= 1; --n) {
        const std::uint8_t* raw = fetch(n);
        if (!raw || !shown(raw)) continue;
        return decode(n, raw);
    }
    return std::nullopt;
}

std::optional<std::optional<Record>> XbaseTable::findByIndex(std::size_t tag, const index::Key* low,
                                                             const index::Key* high,
                                                             const std::function<bool(const Record&)>& accept)
{
    if (!indexes_.problems().empty() || tag >= indexes_.tags().size()) return std::nullopt;
    flushAppends();
    // Writers change the index pages under their exclusive lock; a shared
    // one keeps them out meanwhile. While a writer holds it (a group of
    // appends, perhaps of this very process) the scan answers instead of waiting.
    SharedLockAttempt lock(records_->fd());
    if (!lock.held) return std::nullopt;
    std::vector<std::uint32_t> numbers;
    try {
        indexes_.reopen(currentTableFlags());
        indexes_.tags()[tag].tag->range(low, high, [&](const index::KeyEntry& e) {
            numbers.push_back(e.record);
            return true;
        });
    } catch (const Error&) {
        return std::nullopt;  // changed or unreadable meanwhile: the scan answers
    }
    std::sort(numbers.begin(), numbers.end());
    refreshCount();
    for (std::uint32_t n : numbers) {
        auto r = read(n);
        if (r && accept(*r)) return std::optional<Record>(std::move(r));
    }
    return std::optional<Record>();
}

std::uint8_t XbaseTable::currentTableFlags() const
{
    std::uint8_t h[29];
    if (records_->readHeader(h, sizeof h) < sizeof h) return header_.tableFlags;
    return h[28];
}

void XbaseTable::changeIndexes(const std::function<void()>& change)
{
    try {
        change();
    } catch (const Error& e) {
        // The record is written and its keys may not be: the marker stays, and
        // this table takes no further writes that could remove it.
        readOnlyReason_ = "The table " + quote(name_) + " is open read-only: its index files could not be brought up "
                          "to date after a change (" + e.what() + "); rebuild them with orvane-cli reindex.";
        groupLock_.reset();
        throw;
    }
}

void XbaseTable::requireWritable() const
{
    if (readOnly()) fail(ErrorCode::ReadOnly, readOnlyReason_);
}

std::vector<std::uint8_t> XbaseTable::stagedFields(const std::vector<std::uint8_t>& raw, const std::vector<Value>& values,
                                                 const std::vector<bool>& which) const
{
    std::vector<std::uint8_t> staged = raw;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const auto& d = header_.fields[static_cast<std::size_t>(descriptorOf_[i])];
        if (which[i] && !isMemoType(d.type, version_))
            encodeField(d, fields_[i], values[i], *codePage_, staged.data() + d.offset);
    }
    return staged;
}

void XbaseTable::encodeInto(std::vector<std::uint8_t>& raw, const std::vector<Value>& values,
                            const std::vector<bool>& which, const std::vector<Value>*)
{
    // Conversions first, so that a refused value leaves the files untouched.
    std::vector<std::uint8_t> staged = raw;
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> memos;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (!which[i]) continue;
        const auto& d = header_.fields[static_cast<std::size_t>(descriptorOf_[i])];
        const Value& v = values[i];
        if (isMemoType(d.type, version_)) {
            std::vector<std::uint8_t> bytes;
            if (!v.isNull()) {
                if (v.kind() == Value::Kind::Text) {
                    std::string s = codePage_->encode(v.asText(), "the field " + quote(fields_[i].name));
                    bytes.assign(s.begin(), s.end());
                } else if (v.kind() == Value::Kind::Bytes) {
                    bytes = v.asBytes();
                }
            }
            if (memo_ && memo_->kind() == MemoKind::Dbt3 && std::find(bytes.begin(), bytes.end(), 0x1A) != bytes.end())
                fail(ErrorCode::ValueDoesNotFit, "The value for the field " + quote(fields_[i].name) +
                                                     " holds the character 0x1A, which ends a memo in dBase III memo files.");
            memos.emplace_back(i, std::move(bytes));
            continue;
        }
        encodeField(d, fields_[i], v, *codePage_, staged.data() + d.offset);
    }
    if (!memos.empty() && !memo_)
        fail(ErrorCode::MemoFileMissing, "The table " + quote(name_) + " has no memo file to write to.");
    for (auto& [i, bytes] : memos) {
        const auto& d = header_.fields[static_cast<std::size_t>(descriptorOf_[i])];
        std::uint32_t block = bytes.empty() ? 0 : memo_->write(bytes, fptTypeOf(d.type));
        encodeMemoBlock(block, staged.data() + d.offset, d.length);
    }
    raw = std::move(staged);
}

Record XbaseTable::append(const std::vector<Value>& values)
{
    requireWritable();
    const std::size_t len = header_.recordLength;
    std::vector<std::uint8_t> raw(len, ' ');
    std::vector<bool> all(fields_.size(), true);
    // Every value checked before taking the lock; the keys are made of these bytes.
    std::vector<std::uint8_t> probe = stagedFields(raw, values, all);
    std::unique_ptr<files::FileLock> lock;
    if (!groupLock_) {
        lock = std::make_unique<files::FileLock>(records_->fd(), path_, true);
        checkSameFile();
        refreshCount();
        // Another writer's keys, and indexes added or deleted since the open.
        indexes_.reopen(currentTableFlags());
    }
    std::uint32_t number = count_ + 1;
    RecordKeys keys;
    bool keyed = false;
    if (indexed()) {
        keys = indexes_.keysOf(probe.data());
        keyed = indexes_.changes(nullptr, keys);
        if (keyed) {
            indexes_.validate(nullptr, keys, number);
            indexes_.beginChange(options_.syncWrites);
        }
    }
    const bool sync = options_.syncWrites && !group_.on();
    try {
        encodeInto(raw, values, all, nullptr);
        if (memo_ && sync) memo_->sync();  // the memo is on disk before a record points at it
        raw.push_back(0x1A);
        records_->writeFrom(count_, raw.data(), raw.size());  // the record and the end-of-file mark after it
        raw.pop_back();
    } catch (...) {
        if (!group_.on()) indexes_.abandon();
        throw;
    }
    if (group_.on()) {
        // Counted with the rest of the group, and its keys written then; the table stays locked till then.
        count_ = number;
        if (keyed) changeIndexes([&] { indexes_.apply(nullptr, keys, number); });
        if (lock) groupLock_ = std::move(lock);
        if (group_.add()) flushAppends(true);  // still locked: nothing can change the index files meanwhile
    } else {
        if (sync) records_->sync();
        std::uint8_t stamp[7];
        putUpdateStamp(stamp, number);
        records_->writeHeader(stamp, sizeof stamp, 1);
        if (sync) records_->sync();  // counted on disk before the append returns
        count_ = number;
        // Keys only for records on disk.
        if (keyed) {
            changeIndexes([&] {
                indexes_.apply(nullptr, keys, number);
                indexes_.commit();
            });
        }
    }
    dropWindows();
    return decode(number, raw.data());
}

void XbaseTable::beginAppendGroup() { group_.begin(); }

void XbaseTable::endAppendGroup()
{
    group_.end();
    flushAppends();
}

void XbaseTable::flushAppends(bool groupGoesOn)
{
    if (!groupLock_) return;
    if (group_.pending() > 0) {
        // Records (and their memos) on disk before the count that shows them.
        if (options_.syncWrites) {
            if (memo_) memo_->sync();
            records_->sync();
        }
        std::uint8_t stamp[7];
        putUpdateStamp(stamp, count_);
        records_->writeHeader(stamp, sizeof stamp, 1);
        if (options_.syncWrites) records_->sync();
        group_.madeDurable();
    }
    // The group's keys, once its records are counted on disk.
    changeIndexes([&] { indexes_.commit(); });
    if (!groupGoesOn) groupLock_.reset();
}

Record XbaseTable::update(const Record& original, const std::vector<Value>& values)
{
    requireWritable();
    flushAppends();
    std::uint32_t number = keyNumber(original.key);
    const std::size_t len = header_.recordLength;
    files::FileLock lock(records_->fd(), path_, true);
    checkSameFile();
    refreshCount();
    std::vector<std::uint8_t> raw(len);
    if (number == 0 || number > count_ || records_->readBlock(number - 1, raw.data()) < len)
        fail(ErrorCode::RecordDeleted, "The record was deleted by another user or program.");
    if (raw[0] == '*' && !options_.showDeleted)
        fail(ErrorCode::RecordDeleted, "The record was deleted by another user or program.");
    Record stored = decode(number, raw.data());
    if (stored.values != original.values)
        fail(ErrorCode::RecordChanged, "The record was changed by another user or program since it was read; "
                                       "refresh to see the change, then edit it again.");
    std::vector<bool> changed(fields_.size());
    bool any = false;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        changed[i] = !(values[i] == original.values[i]);
        any = any || changed[i];
    }
    if (!any) return stored;
    RecordKeys before, after;
    bool keyed = false;
    indexes_.reopen(currentTableFlags());
    if (indexed()) {
        before = indexes_.keysOf(raw.data());
        after = indexes_.keysOf(stagedFields(raw, values, changed).data());
        keyed = indexes_.changes(&before, after);
        if (keyed) {
            indexes_.validate(&before, after, number);
            indexes_.beginChange(options_.syncWrites);
        }
    }
    try {
        encodeInto(raw, values, changed, &stored.values);
        // The new memos are on disk before the record points at them, and the
        // record before the update returns.
        if (memo_ && options_.syncWrites) memo_->sync();
        records_->writeBlock(number - 1, raw.data());
    } catch (...) {
        indexes_.abandon();
        throw;
    }
    if (options_.syncWrites) records_->sync();
    if (keyed) {
        changeIndexes([&] {
            indexes_.apply(&before, after, number);
            indexes_.commit();
        });
    }
    dropWindows();
    return decode(number, raw.data());
}

void XbaseTable::remove(const Record& original)
{
    requireWritable();
    flushAppends();
    std::uint32_t number = keyNumber(original.key);
    files::FileLock lock(records_->fd(), path_, true);
    checkSameFile();
    refreshCount();
    std::vector<std::uint8_t> raw(header_.recordLength);
    if (number == 0 || number > count_ || records_->readBlock(number - 1, raw.data()) < raw.size() || raw[0] == '*')
        fail(ErrorCode::RecordDeleted, "The record was already deleted by another user or program.");
    // A deleted record keeps its keys; only a FOR condition on DELETED() can change them.
    RecordKeys before, after;
    bool keyed = false;
    indexes_.reopen(currentTableFlags());
    if (indexed()) {
        before = indexes_.keysOf(raw.data());
        raw[0] = '*';
        after = indexes_.keysOf(raw.data());
        keyed = indexes_.changes(&before, after);
        if (keyed) {
            indexes_.validate(&before, after, number);
            indexes_.beginChange(options_.syncWrites);
        }
    }
    std::uint8_t flag = '*';
    try {
        records_->writeFrom(number - 1, &flag, 1);
    } catch (...) {
        indexes_.abandon();
        throw;
    }
    if (options_.syncWrites) records_->sync();
    if (keyed) {
        changeIndexes([&] {
            indexes_.apply(&before, after, number);
            indexes_.commit();
        });
    }
    dropWindows();
}

} // namespace orvane::engine::xbase
