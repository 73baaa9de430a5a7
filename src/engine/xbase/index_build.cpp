// Index files written from a table's records: one pass over every record
// (deleted ones too, since they keep their keys), each tag's key evaluated
// as upkeep evaluates it, and each file written whole through its format
// (beside the old one, then renamed over it). The table's lock is held
// throughout, so no writer changes a record between the pass and the file.
#include "engine/xbase/index_build.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "engine/error.h"
#include "engine/files/directory.h"
#include "engine/files/file_io.h"
#include "engine/files/new_file.h"
#include "engine/names.h"
#include "engine/xbase/index/key_expression.h"
#include "engine/xbase/index_catalogue.h"
#include "engine/xbase/table_indexes.h"

namespace orvane::engine::xbase {
namespace {

using index::IndexFormat;
using index::KeyExpression;
using index::TagContent;
using index::TagInfo;

bool oneKeyFormat(IndexFormat f) { return f == IndexFormat::Ndx || f == IndexFormat::Ntx || f == IndexFormat::Idx; }

const char* formatName(IndexFormat f)
{
    switch (f) {
    case IndexFormat::Ndx: return "dBase III .ndx files";
    case IndexFormat::Ntx: return ".ntx files";
    case IndexFormat::Mdx: return "dBase IV .mdx files";
    case IndexFormat::Cdx: return "FoxPro .cdx files";
    case IndexFormat::Idx: return "FoxPro .idx files";
    }
    return "";
}

// A tag to be written: what it is and how its keys are made.
struct Plan {
    TagInfo info;
    std::unique_ptr<KeyExpression> key, condition;
    int keyLength = 0;
};

Plan planFor(TagInfo info, const DbfHeader& header, const std::string& alias)
{
    Plan p;
    try {
        p.key = std::make_unique<KeyExpression>(info.expression, header.fields, alias);
        if (!info.condition.empty()) p.condition = std::make_unique<KeyExpression>(info.condition, header.fields, alias);
    } catch (const Error& e) {
        fail(ErrorCode::NotSupported, "The index " + quote(info.name) + " (key " + quote(info.expression) +
                                          ") cannot be made by Orvane: " + e.what());
    }
    const index::ExprShape& s = p.key->shape();
    if (info.type != index::KeyType::Numeric || s.type != index::KeyType::Date) info.type = s.type;
    p.keyLength = s.type == index::KeyType::Character ? (info.keyLength > 0 ? info.keyLength : s.length) : 8;
    if (s.type == index::KeyType::Numeric) info.decimals = s.decimals;
    info.keyLength = p.keyLength;
    p.info = std::move(info);
    return p;
}

// The entries of every plan over every record of the table.
std::vector<TagContent> build(XbaseTable& table, std::vector<Plan>& plans)
{
    std::vector<TagContent> out(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) out[i].info = plans[i].info;
    std::vector<std::uint8_t> raw;
    for (std::uint32_t n = 1; n <= table.count(); ++n) {
        if (!table.readRaw(n, raw)) break;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            if (plans[i].condition && !plans[i].condition->test(raw.data())) continue;
            out[i].entries.push_back({plans[i].key->evaluate(raw.data(), plans[i].keyLength), n});
        }
    }
    return out;
}

bool sameKey(const index::Key& a, const index::Key& b)
{
    return a.type == index::KeyType::Character || a.type == index::KeyType::Logical ? a.text == b.text : a.number == b.number;
}

bool keyLess(const index::KeyEntry& a, const index::KeyEntry& b)
{
    if (a.key.type == index::KeyType::Character || a.key.type == index::KeyType::Logical)
        return a.key.text < b.key.text || (a.key.text == b.key.text && a.record < b.record);
    return a.key.number < b.key.number || (a.key.number == b.key.number && a.record < b.record);
}

// A unique tag holds one entry per key: the first record's, as dBase and FoxPro
// build them; `refuse` makes a second one an error instead.
void keepFirstOfEachKey(TagContent& tag, bool refuse)
{
    if (!tag.info.unique) return;
    std::sort(tag.entries.begin(), tag.entries.end(), keyLess);
    std::vector<index::KeyEntry> kept;
    for (auto& e : tag.entries) {
        if (!kept.empty() && sameKey(kept.back().key, e.key)) {
            if (refuse) {
                std::string k = e.key.text;
                while (!k.empty() && k.back() == ' ') k.pop_back();
                fail(ErrorCode::DuplicateValue, "The unique index " + quote(tag.info.name) + " cannot be made: records " +
                                                    std::to_string(kept.back().record) + " and " + std::to_string(e.record) +
                                                    " have the same key " + quote(k) + ".");
            }
            continue;
        }
        kept.push_back(std::move(e));
    }
    tag.entries = std::move(kept);
}

// The table, open with its lock held for the whole change.
struct LockedTable {
    LockedTable(const std::string& dbfPath, const std::string& name, const TableOptions& options)
        : table(dbfPath, name, options),
          // Exclusive, so that two changes of the indexes (and of the .inf) never
          // interleave; shared where the table file cannot be written, which
          // still waits for writers and keeps them out.
          lock(table.fd(), dbfPath, (::fcntl(table.fd(), F_GETFL) & O_ACCMODE) == O_RDWR)
    {
        if (!versionInfo(table.header().version).writable)
            fail(ErrorCode::ReadOnly, "The indexes of the table " + quote(name) + " cannot be changed: it is a " +
                                          versionInfo(table.header().version).name + " table, which Orvane does not write.");
    }
    XbaseTable table;
    files::FileLock lock;
};

// Writes `text` as the file `path` in one step, keeping an old file's permissions.
void replaceText(const std::string& path, const std::string& text)
{
    files::TempFile f(path);
    if (files::FileHandle old(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); old.valid()) f.copyModeOf(old.get());
    files::writeAt(f.fd(), f.name(), text.data(), text.size(), 0);
    f.flush();
    f.replace(path);
}

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// Adds "NDXn=FILE" to the table's .inf (made when there is none), n one past the highest of its kind.
void listInInf(const std::string& dbfPath, const std::string& kind, const std::string& file)
{
    std::string dir = files::parentDir(dbfPath), stem = files::fileStem(dbfPath);
    std::string inf = files::findFileNoCase(dir, stem + ".inf");
    if (inf.empty()) inf = dir + "/" + stem + ".inf";
    std::vector<std::string> lines = ::access(inf.c_str(), F_OK) == 0 ? readLines(inf) : std::vector<std::string>{};
    int highest = 0;
    for (const auto& [key, listed] : readInfLines(inf))
        if (key.compare(0, 3, kind) == 0) highest = std::max(highest, std::atoi(key.c_str() + 3));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    lines.push_back(kind + std::to_string(highest + 1) + "=" + upperAscii(file));
    replaceText(inf, joinLines(lines));
}

// Takes the lines naming `file` out of the table's .inf; the .inf goes when nothing is left in it.
void unlistFromInf(const std::string& dbfPath, const std::string& file)
{
    std::string dir = files::parentDir(dbfPath), stem = files::fileStem(dbfPath);
    std::string inf = files::findFileNoCase(dir, stem + ".inf");
    if (inf.empty()) return;
    std::vector<std::string> kept;
    bool any = false;
    for (const auto& line : readLines(inf)) {
        auto eq = line.find('=');
        std::string named = eq == std::string::npos ? std::string{} : line.substr(eq + 1);
        while (!named.empty() && named.back() == ' ') named.pop_back();
        while (!named.empty() && named.front() == ' ') named.erase(0, 1);
        std::string withExt = named.find('.') == std::string::npos && eq >= 3 ? named + "." + line.substr(0, 3) : named;
        if (!named.empty() && sameName(withExt, file)) continue;
        kept.push_back(line);
        any = any || !line.empty();
    }
    if (!any) ::unlink(inf.c_str());
    else replaceText(inf, joinLines(kept));
}

// Sets or clears the header flag of the production .mdx / structural .cdx.
void setIndexFlag(const std::string& dbfPath, bool on)
{
    files::FileHandle fd(::open(dbfPath.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.valid()) fail(ErrorCode::PermissionDenied, "The table file " + quote(dbfPath) + " cannot be written.");
    std::uint8_t flags = 0;
    files::readAt(fd.get(), dbfPath, &flags, 1, 28);
    std::uint8_t changed = on ? (flags | 0x01) : (flags & ~0x01);
    if (changed == flags) return;
    files::writeAt(fd.get(), dbfPath, &changed, 1, 28);
    files::syncData(fd.get(), dbfPath);
}

// Every tag of a multi-tag file with its entries as the file holds them.
// A FoxPro file does not say its tags' key types, which decide how their
// keys read: each tag learns it from its key expression, as when the table
// opens (a tag whose expression Orvane cannot evaluate reads as text).
std::vector<TagContent> contentOf(index::IndexFile& file, const DbfHeader& header, const std::string& alias)
{
    std::vector<TagContent> out;
    for (index::IndexTag* tag : file.tags()) {
        try {
            tag->setKeyType(planFor(tag->info(), header, alias).info.type);
        } catch (const Error&) {
        }
        TagContent c;
        c.info = tag->info();
        tag->scan([&](const index::KeyEntry& e) {
            c.entries.push_back(e);
            return true;
        });
        out.push_back(std::move(c));
    }
    return out;
}

void writeIndexFile(IndexFormat format, const std::string& path, const std::vector<TagContent>& tags,
                    const std::string& tableName, bool compactIdx)
{
    switch (format) {
    case IndexFormat::Ndx: index::writeNdx(path, tags.at(0)); break;
    case IndexFormat::Ntx: index::writeNtx(path, tags.at(0)); break;
    case IndexFormat::Idx: index::writeIdx(path, tags.at(0), compactIdx); break;
    case IndexFormat::Mdx: index::writeMdx(path, tags, index::NewFileOptions{upperAscii(tableName), 512}); break;
    case IndexFormat::Cdx: index::writeCdx(path, tags); break;
    }
}

IndexFormat formatOfDialect(Dialect d)
{
    switch (d) {
    case Dialect::DBase3: return IndexFormat::Ndx;
    case Dialect::DBase4: return IndexFormat::Mdx;
    default: return IndexFormat::Cdx;
    }
}

// The production or structural file of the table: where it is, or where it goes.
std::string multiTagPath(const std::string& dbfPath, IndexFormat f)
{
    std::string dir = files::parentDir(dbfPath), stem = files::fileStem(dbfPath);
    std::string ext = f == IndexFormat::Mdx ? ".mdx" : ".cdx";
    std::string found = files::findFileNoCase(dir, stem + ext);
    return found.empty() ? dir + "/" + stem + ext : found;
}

} // namespace

std::string keyExpressionFor(const IndexDef& index, const std::vector<FieldDescriptor>& fields, IndexFormat format,
                             bool& descending)
{
    if (index.fields.empty()) fail(ErrorCode::NoFields, "The index " + quote(index.name) + " names no field.");
    std::size_t down = std::count_if(index.fields.begin(), index.fields.end(), [](const IndexField& f) { return f.descending; });
    if (down != 0 && down != index.fields.size())
        fail(ErrorCode::NotSupported, "The index " + quote(index.name) + " mixes ascending and descending fields; an "
                                      "xBase index runs in one order for its whole key.");
    descending = down != 0;
    if (descending && oneKeyFormat(format))
        fail(ErrorCode::NotSupported, std::string("The index ") + quote(index.name) + " cannot be descending: " +
                                          formatName(format) + " have no descending order.");
    std::string out;
    for (const auto& f : index.fields) {
        const FieldDescriptor* d = nullptr;
        for (const auto& candidate : fields)
            if (!candidate.system() && sameName(candidate.name, f.name)) d = &candidate;
        if (!d) fail(ErrorCode::FieldNotFound, "The table has no field " + quote(f.name) + " for the index " + quote(index.name) + ".");
        std::string name = upperAscii(d->name);
        std::string part;
        bool alone = index.fields.size() == 1;
        switch (d->type) {
        case 'C': part = name; break;
        case 'N':
        case 'F':
            part = alone ? name : "STR(" + name + "," + std::to_string(d->length) + "," + std::to_string(d->decimals) + ")";
            break;
        case 'D': part = alone ? name : "DTOS(" + name + ")"; break;
        case 'L': part = "IIF(" + name + ",'T','F')"; break;
        default:
            fail(ErrorCode::FieldNotIndexable, "The field " + quote(d->name) + " (type " + std::string(1, d->type) +
                                                   ") cannot be part of an xBase index.");
        }
        out += (out.empty() ? "" : "+") + part;
    }
    return out;
}

void addIndexToTable(const std::string& dbfPath, const std::string& name, const TableOptions& options,
                     const IndexDef& index)
{
    if (index.primary)
        fail(ErrorCode::NotSupported, "The index " + quote(index.name) + " cannot be a primary index: xBase tables "
                                      "have no primary indexes. A unique index keeps its keys distinct.");
    IndexFormat format = formatOfDialect(options.dialect);
    LockedTable t(dbfPath, name, options);
    bool descending = false;
    std::string expression = keyExpressionFor(index, t.table.header().fields, format, descending);
    TagInfo info;
    info.name = upperAscii(index.name);
    info.expression = expression;
    info.unique = index.unique;
    info.descending = descending;
    std::vector<Plan> plans;
    plans.push_back(planFor(info, t.table.header(), name));
    if (format == IndexFormat::Ndx && plans[0].keyLength > 100)
        fail(ErrorCode::InvalidSize, "The key of the index " + quote(index.name) + " is " +
                                         std::to_string(plans[0].keyLength) + " bytes long; .ndx keys hold at most 100.");
    std::vector<TagContent> fresh = build(t.table, plans);
    keepFirstOfEachKey(fresh[0], true);
    std::string dir = files::parentDir(dbfPath);
    if (format == IndexFormat::Ndx) {
        std::string file = index.name + ".ndx";
        for (auto& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!files::findFileNoCase(dir, file).empty())
            fail(ErrorCode::IndexExists, "The file " + quote(file) + " is there already; the index needs another name.");
        // The file before the line that lists it: a crash between leaves a
        // file no .inf names, which keeps the table read-only and says so.
        index::writeNdx(dir + "/" + file, fresh[0]);
        listInInf(dbfPath, "NDX", file);
        return;
    }
    std::string path = multiTagPath(dbfPath, format);
    std::vector<TagContent> tags;
    if (::access(path.c_str(), F_OK) == 0) tags = contentOf(*openIndexFile(format, path, false), t.table.header(), name);
    tags.push_back(std::move(fresh[0]));
    writeIndexFile(format, path, tags, name, true);
    setIndexFlag(dbfPath, true);
}

void deleteIndexFromTable(const std::string& dbfPath, const std::string& name, const TableOptions& options,
                          const IndexDef& index)
{
    LockedTable t(dbfPath, name, options);
    IndexFilesFound found = findIndexFiles(dbfPath, t.table.header());
    for (const auto& l : found.files) {
        if (oneKeyFormat(l.format)) {
            if (!sameName(files::fileStem(l.path), index.name)) continue;
            // Unlisted first: a crash between leaves a file no .inf names, which the next open reports.
            unlistFromInf(dbfPath, files::fileName(l.path));
            if (::unlink(l.path.c_str()) != 0)
                fail(ErrorCode::IoError, "The index file " + quote(l.path) + " could not be removed.");
            return;
        }
        std::vector<TagContent> tags = contentOf(*openIndexFile(l.format, l.path, false), t.table.header(), name);
        auto it = std::find_if(tags.begin(), tags.end(), [&](const TagContent& c) { return sameName(c.info.name, index.name); });
        if (it == tags.end()) continue;
        tags.erase(it);
        if (!tags.empty()) {
            writeIndexFile(l.format, l.path, tags, name, true);
        } else {
            // No tag left: the header stops naming the file before it goes.
            setIndexFlag(dbfPath, false);
            unlistFromInf(dbfPath, files::fileName(l.path));
            ::unlink(l.path.c_str());
        }
        return;
    }
    fail(ErrorCode::NoSuchIndex, "The table " + quote(name) + " has no index " + quote(index.name) + ".");
}

std::vector<std::string> rebuildTableIndexes(const std::string& dbfPath, const std::string& name,
                                             const TableOptions& options)
{
    LockedTable t(dbfPath, name, options);
    IndexFilesFound found = findIndexFiles(dbfPath, t.table.header());
    if (!found.missing.empty())
        fail(ErrorCode::FileNotFound, "The indexes of the table " + quote(name) + " cannot be rebuilt: the index file " +
                                          found.missing.front() + " is missing; list it no longer or copy it back.");
    // Every file's tags first, so that nothing is written unless every file can be.
    struct Job {
        IndexLocation location;
        std::vector<Plan> plans;
        bool compact = true;
    };
    std::vector<Job> jobs;
    for (const auto& l : found.files) {
        Job job{l, {}, true};
        std::vector<TagInfo> infos;
        try {
            auto file = openIndexFile(l.format, l.path, false);
            for (index::IndexTag* tag : file->tags()) infos.push_back(tag->info());
        } catch (const Error& e) {
            // A one-key file whose pages are beyond reading still says its key in its header.
            IndexCatalogue read;
            if (e.code() == ErrorCode::DatabaseDamaged && oneKeyFormat(l.format)) readIndexFileTags(l.path, read);
            if (read.tags.empty() || read.tags.front().fields.empty()) throw;
            TagInfo info;
            info.name = read.tags.front().name;
            info.expression = read.tags.front().fields.front().name;
            info.unique = read.tags.front().unique;
            infos.push_back(info);
        }
        if (l.format == IndexFormat::Idx) {
            std::uint8_t options14 = 0;
            files::FileHandle fd(::open(l.path.c_str(), O_RDONLY | O_CLOEXEC));
            if (fd.valid() && files::readAt(fd.get(), l.path, &options14, 1, 14) == 1) job.compact = (options14 & 0x20) != 0;
        }
        for (auto& info : infos) {
            // A character key keeps the length its file gives it; the rest follows from the expression,
            // except in an .ntx, whose numbers are digits of the width its file gives them.
            const int stored = info.keyLength;
            if (info.type != index::KeyType::Character) info.keyLength = 0;
            Plan plan = planFor(info, t.table.header(), name);
            if (l.format == IndexFormat::Ntx && plan.info.type == index::KeyType::Numeric && stored > 0)
                plan.keyLength = plan.info.keyLength = stored;
            job.plans.push_back(std::move(plan));
        }
        jobs.push_back(std::move(job));
    }
    std::vector<std::string> written;
    for (auto& job : jobs) {
        std::vector<TagContent> tags = build(t.table, job.plans);
        for (auto& tag : tags) keepFirstOfEachKey(tag, false);
        writeIndexFile(job.location.format, job.location.path, tags, name, job.compact);
        written.push_back(job.location.path);
    }
    ::unlink(indexMarkerPath(dbfPath).c_str());
    return written;
}

} // namespace orvane::engine::xbase
