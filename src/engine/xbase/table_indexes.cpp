// Finding, opening, checking and keeping current the index files of one
// xBase table. Each problem found keeps the table read-only and names the
// file or tag; a format that Orvane does not maintain yet (NotYetSupported
// from its open) is one such problem, so a table becomes writable as soon as
// its formats are.
#include "engine/xbase/table_indexes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <set>
#include <unistd.h>

#include "engine/error.h"
#include "engine/files/directory.h"
#include "engine/files/file_io.h"
#include "engine/names.h"
#include "engine/xbase/index_catalogue.h"

namespace orvane::engine::xbase {
namespace {

using index::IndexFormat;

std::string extensionOf(const std::string& name)
{
    auto dot = name.rfind('.');
    auto slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return upperAscii(name.substr(dot + 1));
}

std::string typeName(index::KeyType t)
{
    switch (t) {
    case index::KeyType::Character: return "text";
    case index::KeyType::Numeric: return "numbers";
    case index::KeyType::Date: return "dates";
    default: return "logical values";
    }
}

// Whether keys of the expression's type are what the file stores. A .ndx
// file stores numbers and dates alike (as doubles) and says only "numeric".
bool sameKeyType(index::KeyType stored, index::KeyType computed, IndexFormat f)
{
    if (stored == computed) return true;
    // .ntx keys are all text, whatever their expression gives.
    if (f == IndexFormat::Ntx) return true;
    return stored == index::KeyType::Numeric && computed == index::KeyType::Date && f == IndexFormat::Ndx;
}

// A key as a message shows it: text without its padding.
std::string shownKey(const index::Key& k)
{
    std::string s = k.text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

} // namespace

IndexFormat indexFormatOfExtension(const std::string& ext)
{
    if (ext == "NTX") return IndexFormat::Ntx;
    if (ext == "MDX") return IndexFormat::Mdx;
    if (ext == "CDX") return IndexFormat::Cdx;
    if (ext == "IDX") return IndexFormat::Idx;
    return IndexFormat::Ndx;
}

const char* indexExtension(IndexFormat f)
{
    switch (f) {
    case IndexFormat::Ndx: return "ndx";
    case IndexFormat::Ntx: return "ntx";
    case IndexFormat::Mdx: return "mdx";
    case IndexFormat::Cdx: return "cdx";
    case IndexFormat::Idx: return "idx";
    }
    return "ndx";
}

std::unique_ptr<index::IndexFile> openIndexFile(IndexFormat f, const std::string& path, bool writable)
{
    switch (f) {
    case IndexFormat::Ndx: return index::openNdx(path, writable);
    case IndexFormat::Ntx: return index::openNtx(path, writable);
    case IndexFormat::Mdx: return index::openMdx(path, writable);
    case IndexFormat::Cdx: return index::openCdx(path, writable);
    case IndexFormat::Idx: return index::openIdx(path, writable);
    }
    return nullptr;
}

std::string indexMarkerPath(const std::string& dbfPath)
{
    return files::parentDir(dbfPath) + "/" + files::fileStem(dbfPath) + ".index-pending";
}

IndexFilesFound findIndexFiles(const std::string& dbfPath, const DbfHeader& header)
{
    IndexFilesFound out;
    std::string dir = files::parentDir(dbfPath), stem = files::fileStem(dbfPath);
    auto add = [&](const std::string& path, IndexFormat f, const std::string& source) {
        for (const auto& l : out.files)
            if (l.path == path) return;
        out.files.push_back(IndexLocation{path, f, source});
    };
    if (std::string inf = files::findFileNoCase(dir, stem + ".inf"); !inf.empty()) {
        for (const auto& [key, file] : readInfLines(inf)) {
            std::string kind = key.substr(0, 3);
            std::string name = extensionOf(file).empty() ? file + "." + kind : file;
            std::string source = "listed in " + files::fileName(inf) + " as " + key;
            std::string path = files::findFileNoCase(dir, name);
            if (path.empty()) out.missing.push_back(name + " (" + source + ")");
            else add(path, indexFormatOfExtension(extensionOf(name)), source);
        }
    }
    if (header.tableFlags & 0x01) {
        // The production .mdx (dBase) or structural .cdx (FoxPro).
        VersionInfo info = versionInfo(header.version);
        std::string cdx = files::findFileNoCase(dir, stem + ".cdx"), mdx = files::findFileNoCase(dir, stem + ".mdx");
        const std::string source = "flagged in the table header";
        if (info.foxPro || (!cdx.empty() && mdx.empty())) {
            if (cdx.empty()) out.missing.push_back(stem + ".cdx (" + source + ")");
            else add(cdx, IndexFormat::Cdx, source);
        } else if (!info.dBase7 || !mdx.empty()) {
            if (mdx.empty()) out.missing.push_back(stem + ".mdx (" + source + ")");
            else add(mdx, IndexFormat::Mdx, source);
        }
    }
    if (std::string idx = files::findFileNoCase(dir, stem + ".idx"); !idx.empty())
        add(idx, IndexFormat::Idx, "named as the table");
    return out;
}

void TableIndexes::open(const std::string& dbfPath, const DbfHeader& header, const Options& options,
                        std::uint32_t recordCount,
                        const std::function<bool(std::uint32_t, std::vector<std::uint8_t>&)>& fetch)
{
    dbfPath_ = dbfPath;
    header_ = header;
    options_ = options;
    found_ = findIndexFiles(dbfPath, header);
    for (const auto& m : found_.missing) problems_.push_back("its index file " + m + " is missing");
    openFiles(header, recordCount);
    if (!options.checks) return;
    lookForUnlisted(header);
    if (problems_.empty()) sample(recordCount, fetch);
    // A marker left by a writer that stopped between its record and its
    // index pages. A writer at work holds the table's lock: its marker is no
    // sign of a crash.
    std::string marker = indexMarkerPath(dbfPath);
    if (::access(marker.c_str(), F_OK) == 0) {
        bool writerAtWork = false;
        files::FileHandle fd(::open(dbfPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.valid()) {
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (::fcntl(fd.get(), F_OFD_GETLK, &fl) == 0) writerAtWork = fl.l_type != F_UNLCK;
        }
        if (!writerAtWork) {
            problems_.push_back("a change of its indexes was cut off (the file " + quote(files::fileName(marker)) +
                                " is left), so they may not match the records; " + options_.rebuildHint);
            stale_ = true;
        }
    }
}

void TableIndexes::openFiles(const DbfHeader& header, std::uint32_t recordCount)
{
    for (const auto& location : found_.files) {
        std::string name = files::fileName(location.path);
        OpenFile f{location, nullptr, {}};
        try {
            f.file = openIndexFile(location.format, location.path, options_.writable);
        } catch (const Error& e) {
            if (e.code() == ErrorCode::NotYetSupported) {
                problems_.push_back("its index file " + quote(name) + " (" + location.source +
                                    ") cannot be kept up to date: " + e.what());
            } else if (e.code() == ErrorCode::DatabaseDamaged) {
                problems_.push_back(std::string(e.what()) + "; " + options_.rebuildHint);
                stale_ = true;
            } else {
                problems_.push_back("its index file " + quote(name) + " cannot be opened: " + e.what());
            }
            continue;
        }
        try {
            if (std::string wrong = options_.checks ? f.file->check(recordCount) : std::string{}; !wrong.empty()) {
                problems_.push_back("its index file " + quote(name) + " does not match the table (" + wrong + "); " +
                                    options_.rebuildHint);
                stale_ = true;
            }
            compile(f, header);
        } catch (const Error& e) {
            problems_.push_back("its index file " + quote(name) + " cannot be read: " + e.what() + "; " +
                                options_.rebuildHint);
            stale_ = true;
        }
        files_.push_back(std::move(f));
    }
}

void TableIndexes::compile(OpenFile& f, const DbfHeader& header)
{
    std::string name = files::fileName(f.location.path);
    for (index::IndexTag* tag : f.file->tags()) {
        const index::TagInfo& info = tag->info();
        std::string what = "the tag " + quote(info.name) + " of " + quote(name) + " (key " + quote(info.expression) +
                           (info.condition.empty() ? std::string{} : ", for " + quote(info.condition)) + ")";
        std::string collation = upperAscii(info.collation);
        if (!collation.empty() && collation != "MACHINE") {
            problems_.push_back(what + " uses the collation " + collation +
                                ", which Orvane cannot order exactly; only MACHINE is kept up to date");
            continue;
        }
        CompiledTag c;
        c.tag = tag;
        c.info = info;
        c.file = name;
        try {
            c.key = std::make_unique<index::KeyExpression>(info.expression, header.fields, options_.alias);
            if (!info.condition.empty()) {
                c.condition = std::make_unique<index::KeyExpression>(info.condition, header.fields, options_.alias);
                if (c.condition->shape().type != index::KeyType::Logical)
                    throw Error(ErrorCode::NotYetSupported, "its FOR condition is not a logical expression");
            }
        } catch (const Error& e) {
            problems_.push_back(what + " cannot be evaluated by Orvane: " + e.what());
            continue;
        }
        if (f.location.format == IndexFormat::Cdx || f.location.format == IndexFormat::Idx) {
            // FoxPro's files do not record a tag's key type: its expression decides it.
            tag->setKeyType(c.key->shape().type);
            c.info = tag->info();
        }
        if (!sameKeyType(c.info.type, c.key->shape().type, f.location.format)) {
            problems_.push_back(what + " stores " + typeName(c.info.type) + " but its expression gives " +
                                typeName(c.key->shape().type));
            continue;
        }
        c.keyLength = c.info.type == index::KeyType::Character && c.info.keyLength > 0 ? c.info.keyLength : c.key->shape().length;
        f.tags.push_back(tags_.size());
        tags_.push_back(std::move(c));
    }
}

void TableIndexes::lookForUnlisted(const DbfHeader& header)
{
    // The files another table of the directory names are its own.
    std::string dir = files::parentDir(dbfPath_);
    std::set<std::string> claimed;
    for (const auto& l : found_.files) claimed.insert(upperAscii(files::fileName(l.path)));
    std::vector<files::FoundFile> infs;
    try {
        infs = files::filesWithExtension(dir + "/", ".inf");
    } catch (const Error&) {
        return;  // the directory cannot be listed: nothing more can be known
    }
    for (const auto& inf : infs)
        for (const auto& [key, file] : readInfLines(inf.path))
            claimed.insert(upperAscii(extensionOf(file).empty() ? file + "." + key.substr(0, 3) : file));
    for (const auto& t : files::filesWithExtension(dir + "/", ".dbf")) claimed.insert(upperAscii(t.stem) + ".IDX");
    std::vector<std::string> unlisted, lines;
    std::map<std::string, int> used;  // NDX -> lines of that kind in the .inf
    for (const auto& l : found_.files)
        if (l.source.rfind("listed in ", 0) == 0) ++used[indexExtension(l.format)];
    for (const char* ext : {".ndx", ".ntx", ".idx"}) {
        for (const auto& f : files::filesWithExtension(dir + "/", ext)) {
            std::string file = files::fileName(f.path);
            if (claimed.count(upperAscii(file))) continue;
            IndexCatalogue tags;
            readIndexFileTags(f.path, tags);
            if (tags.tags.empty() || tags.tags.front().fields.empty()) continue;
            try {
                index::KeyExpression e(tags.tags.front().fields.front().name, header.fields, options_.alias);
            } catch (const Error&) {
                continue;  // its key names fields this table does not have
            }
            std::string kind = upperAscii(std::string(ext + 1));
            unlisted.push_back(quote(file));
            lines.push_back(kind + std::to_string(++used[kind]) + "=" + upperAscii(file));
        }
    }
    if (unlisted.empty()) return;
    std::string list, lineList;
    for (std::size_t i = 0; i < unlisted.size(); ++i) {
        list += (i ? ", " : "") + unlisted[i];
        lineList += (i ? ", " : "") + lines[i];
    }
    problems_.push_back("the directory holds index files that no .inf file or table header names but whose keys "
                        "use this table's fields (" + list + "); if they belong to the table, list them in " +
                        quote(upperAscii(files::fileStem(dbfPath_)) + ".INF") + " (" + lineList +
                        ") so that Orvane keeps them up to date, otherwise move them out of the directory");
}

bool TableIndexes::holds(const CompiledTag& t, const index::Key& key, std::uint32_t record) const
{
    bool found = false;
    t.tag->range(&key, &key, [&](const index::KeyEntry& e) {
        if (e.record == record) found = true;
        return !found;
    });
    return found;
}

void TableIndexes::sample(std::uint32_t recordCount,
                          const std::function<bool(std::uint32_t, std::vector<std::uint8_t>&)>& fetch)
{
    // The first and the last record's keys: an index another program left
    // behind its table lacks the last records first.
    std::vector<std::uint8_t> raw;
    for (std::uint32_t n : {std::uint32_t{1}, recordCount}) {
        if (n == 0 || n > recordCount || !fetch(n, raw)) continue;
        RecordKeys keys = keysOf(raw.data());
        for (std::size_t i = 0; i < tags_.size(); ++i) {
            if (!keys[i]) continue;
            try {
                if (holds(tags_[i], *keys[i], n)) continue;
            } catch (const Error&) {
            }
            problems_.push_back("its index file " + quote(tags_[i].file) + " does not hold record " +
                                std::to_string(n) + " in the tag " + quote(tags_[i].info.name) + "; " +
                                options_.rebuildHint);
            stale_ = true;
            return;
        }
    }
}

std::vector<IndexDef> TableIndexes::catalogue() const
{
    std::vector<IndexDef> out;
    for (const auto& location : found_.files) {
        const OpenFile* open = nullptr;
        for (const auto& f : files_)
            if (f.location.path == location.path) open = &f;
        if (!open) {
            IndexCatalogue read;
            readIndexFileTags(location.path, read);
            for (auto& t : read.tags) out.push_back(std::move(t));
            continue;
        }
        for (index::IndexTag* tag : open->file->tags()) {
            const index::TagInfo& info = tag->info();
            IndexDef d;
            d.name = info.name;
            d.unique = info.unique;
            d.fields.push_back(IndexField{info.expression.empty() ? "?" : info.expression, info.descending});
            out.push_back(std::move(d));
        }
    }
    return out;
}

void TableIndexes::close(bool locked)
{
    for (auto& f : files_)
        if (f.file && !locked) f.file->keepFreedUnlisted();
    for (auto& f : files_) f.file.reset();
}

void TableIndexes::reopen(std::uint8_t tableFlags)
{
    DbfHeader now = header_;
    now.tableFlags = tableFlags;
    IndexFilesFound found = findIndexFiles(dbfPath_, now);
    bool sameFiles = found.missing == found_.missing && found.files.size() == found_.files.size();
    for (std::size_t i = 0; sameFiles && i < found.files.size(); ++i) sameFiles = found.files[i].path == found_.files[i].path;
    if (!sameFiles)
        fail(ErrorCode::ReadOnly, "The index files of the table " + quote(options_.alias) +
                                      " were changed (an index added or deleted) since it was opened; open it again.");
    for (auto& f : files_) {
        auto again = openIndexFile(f.location.format, f.location.path, options_.writable);
        std::vector<index::IndexTag*> tags = again->tags();
        bool same = tags.size() == f.tags.size();
        for (std::size_t i = 0; same && i < tags.size(); ++i) {
            const CompiledTag& c = tags_[f.tags[i]];
            same = tags[i]->info().name == c.info.name && tags[i]->info().expression == c.info.expression &&
                   tags[i]->info().condition == c.info.condition;
        }
        if (!same)
            fail(ErrorCode::ReadOnly, "The index file " + quote(files::fileName(f.location.path)) +
                                          " was changed by another program since the table was opened; open it again.");
        for (std::size_t i = 0; i < tags.size(); ++i) {
            // FoxPro's tags learn their key type from the table again, as at the open.
            if (f.location.format == IndexFormat::Cdx || f.location.format == IndexFormat::Idx)
                tags[i]->setKeyType(tags_[f.tags[i]].info.type);
            tags_[f.tags[i]].tag = tags[i];
        }
        f.file = std::move(again);
    }
}

RecordKeys TableIndexes::keysOf(const std::uint8_t* record) const
{
    RecordKeys out(tags_.size());
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        const CompiledTag& t = tags_[i];
        if (t.condition && !t.condition->test(record)) continue;
        out[i] = t.key->evaluate(record, t.keyLength);
    }
    return out;
}

bool TableIndexes::changes(const RecordKeys* before, const RecordKeys& after) const
{
    if (!before) return std::any_of(after.begin(), after.end(), [](const auto& k) { return k.has_value(); });
    return *before != after;
}

void TableIndexes::validate(const RecordKeys* before, const RecordKeys& after, std::uint32_t record) const
{
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        const CompiledTag& t = tags_[i];
        const std::optional<index::Key>* old = before ? &(*before)[i] : nullptr;
        if (old && *old == after[i]) continue;
        if (old && old->has_value() && !holds(t, **old, record))
            fail(ErrorCode::DatabaseDamaged, "The index " + quote(t.info.name) + " of " + quote(t.file) +
                                                 " does not hold record " + std::to_string(record) +
                                                 ": it does not match the table; " + options_.rebuildHint);
        if (t.info.unique && after[i] && t.tag->contains(*after[i]))
            fail(ErrorCode::DuplicateValue, "The change would give the unique index " + quote(t.info.name) +
                                                " a second record with the key " + quote(shownKey(*after[i])) +
                                                "; nothing was written.");
    }
}

void TableIndexes::beginChange(bool sync)
{
    if (markerOn_) return;
    std::string marker = indexMarkerPath(dbfPath_);
    files::FileHandle fd(::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.valid())
        fail(ErrorCode::PermissionDenied, "The file " + quote(marker) + " cannot be created: nothing was written.");
    static const char text[] = "Index pages of this table are being changed.\n";
    files::writeAt(fd.get(), marker, text, sizeof text - 1, 0);
    if (sync) {
        files::syncData(fd.get(), marker);
        files::syncDirectory(files::parentDir(dbfPath_));
    }
    markerOn_ = true;
}

void TableIndexes::apply(const RecordKeys* before, const RecordKeys& after, std::uint32_t record)
{
    applied_ = true;
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        const std::optional<index::Key>* old = before ? &(*before)[i] : nullptr;
        if (old && *old == after[i]) continue;
        if (old && old->has_value()) tags_[i].tag->erase(**old, record);
        if (after[i]) tags_[i].tag->insert(*after[i], record);
    }
}

void TableIndexes::abandon()
{
    if (!markerOn_ || applied_) return;
    ::unlink(indexMarkerPath(dbfPath_).c_str());
    markerOn_ = false;
}

void TableIndexes::commit()
{
    if (!markerOn_) return;
    for (auto& f : files_) f.file->flush();
    std::string marker = indexMarkerPath(dbfPath_);
    ::unlink(marker.c_str());
    markerOn_ = false;
    applied_ = false;
}

} // namespace orvane::engine::xbase
