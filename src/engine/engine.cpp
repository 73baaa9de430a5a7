// The engine: routing of open, create, compact and repair to the drivers.
#include "engine/engine.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/builtin_drivers.h"
#include "engine/copy/compact_by_copy.h"
#include "engine/error.h"
#include "engine/names.h"
#include "engine/jet/jet_driver.h"
#include "engine/native/native_driver.h"
#include "engine/open_files.h"
#include "engine/repair_original.h"

namespace fs = std::filesystem;

namespace orvane::engine {
namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::vector<FormatDescription> formatsOf(const std::vector<std::unique_ptr<Driver>>& drivers)
{
    std::vector<FormatDescription> out;
    auto add = [&](const FormatDescription& f) {
        for (const auto& known : out)
            if (sameName(known.name, f.name)) return;
        out.push_back(f);
    };
    for (const auto& d : drivers)
        for (const auto& f : d->description().formats) add(f);
    return out;
}

// Checks that `name` is a readable regular file and returns its first bytes.
std::vector<std::uint8_t> readHeader(const std::string& name)
{
    if (name.empty()) fail(ErrorCode::FileNotFound, "No database file was named.");
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) fail(ErrorCode::FileNotFound, "Could not find the file " + quote(name) + ".");
    if (S_ISDIR(st.st_mode))
        fail(ErrorCode::IsDirectory, "The name " + quote(name) + " is a directory, not a database file.");
    std::ifstream in(name, std::ios::binary);
    if (!in) fail(ErrorCode::PermissionDenied, "The file " + quote(name) + " cannot be read: permission denied.");
    std::vector<std::uint8_t> h(100);
    in.read(reinterpret_cast<char*>(h.data()), static_cast<std::streamsize>(h.size()));
    h.resize(static_cast<std::size_t>(in.gcount()));
    return h;
}

// A file that no driver recognises with a rollback journal beside it: a copy
// (a compact) or a new database whose writer stopped before writing page one.
bool halfWritten(const std::string& name)
{
    struct stat st {};
    return ::stat((name + "-journal").c_str(), &st) == 0 && st.st_size > 0;
}

} // namespace

std::string connectKind(std::string_view connect)
{
    connect = trim(connect);
    if (connect.empty() || connect.front() == ';') return {};
    auto semi = connect.find(';');
    return std::string(trim(connect.substr(0, semi)));
}

Engine::Engine() : drivers_(builtinDrivers()) {}

Engine::~Engine() = default;

void Engine::setOption(int option, std::string_view value)
{
    if (option == 1) {
        settings_ = Settings::load(value);
        return;
    }
    fail(ErrorCode::InvalidArgument, "Unknown engine option " + std::to_string(option) + ".");
}

void Engine::addDriver(std::unique_ptr<Driver> driver) { drivers_.insert(drivers_.begin(), std::move(driver)); }

OpenRequest Engine::request(const std::string& name, bool exclusive, bool readOnly, std::string_view connect) const
{
    OpenRequest r;
    r.name = name;
    r.exclusive = exclusive;
    r.readOnly = readOnly;
    r.connect = std::string(connect);
    r.kind = connectKind(connect);
    r.settings = &settings_;
    r.prompt = prompt_;
    return r;
}

Driver& Engine::driverFor(const OpenRequest& r) const
{
    if (!r.kind.empty()) {
        for (const auto& d : drivers_)
            if (d->servesKind(r.kind)) return *d;
        fail(ErrorCode::NoSuchDriver, "There is no driver for the kind of database " + quote(r.kind) +
                                          " named in the connect string.");
    }
    auto header = readHeader(r.name);
    for (const auto& d : drivers_)
        if (d->recognisesHeader(header)) return *d;
    // The Jet engine's signature on a page the Jet driver does not take.
    if (jet::hasJetSignature(header))
        fail(ErrorCode::NotYetSupported, "The file " + quote(r.name) +
                                             " was written by the Jet engine; such files are not yet supported.");
    if (halfWritten(r.name))
        fail(ErrorCode::DatabaseDamaged,
             "The file " + quote(r.name) + " is incomplete: the program writing it (a compact, for example) stopped "
             "before it had written the start of the database, so it holds no database. Delete it and the file " +
             quote(r.name + "-journal") + " beside it, and make it again from its source.");
    if (header.empty()) fail(ErrorCode::NotADatabase, "The file " + quote(r.name) + " is empty; it is not a database.");
    fail(ErrorCode::NotADatabase, "The file " + quote(r.name) + " is not a database that Orvane can open.");
}

FileTarget Engine::targetOfFile(const std::string& path) const
{
    const auto header = readHeader(path);
    for (const auto& d : drivers_) {
        if (!d->recognisesHeader(header)) continue;
        const auto& formats = d->description().formats;
        return {path, formats.empty() ? std::string() : std::string(formats.front().name), "", ""};
    }
    for (const auto& d : drivers_) {
        const std::string_view format = d->tableFileFormat(header);
        if (format.empty()) continue;
        for (const auto& f : d->description().formats) {
            if (f.name != format) continue;
            const fs::path file = fs::absolute(path);
            return {file.parent_path().string() + "/", std::string(f.name), std::string(f.kind) + ";",
                    file.stem().string()};
        }
    }
    driverFor(request(path, false, true, {}));  // its failure: empty, not a database, ...
    fail(ErrorCode::NotADatabase, "The file " + quote(path) + " is not a database that Orvane can open.");
}

const DriverDescription& Engine::describe(const std::string& name, std::string_view connect) const
{
    return driverFor(request(name, false, true, connect)).description();
}

std::vector<FormatDescription> Engine::formats() const { return formatsOf(drivers_); }

std::vector<FormatDescription> builtinFormats() { return formatsOf(builtinDrivers()); }

std::unique_ptr<Database> Engine::open(const std::string& name, bool exclusive, bool readOnly, std::string_view connect)
{
    OpenRequest r = request(name, exclusive, readOnly, connect);
    return driverFor(r).open(r);
}

std::unique_ptr<RowSet> Engine::openRows(const std::string& name, std::string_view connect, const std::string& table)
{
    OpenRequest r = request(name, false, false, connect);
    return driverFor(r).openRows(r, table);
}

std::unique_ptr<RowSet> Engine::openSortedRows(const std::string& name, std::string_view connect,
                                               const std::string& table, const std::string& field, bool descending)
{
    OpenRequest r = request(name, false, false, connect);
    return driverFor(r).openSortedRows(r, table, field, descending);
}

std::unique_ptr<Database> Engine::create(const std::string& path, std::string_view locale, int option)
{
    if (option != 0 && option != 1)
        fail(ErrorCode::InvalidFormatOption, "The format option " + std::to_string(option) +
                                                 " is not valid: use 1 for format 1.0 or 0 for format 1.1.");
    if (path.empty()) fail(ErrorCode::InvalidArgument, "No file name was given for the new database.");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec)))
        fail(ErrorCode::DatabaseExists, "The file " + quote(path) + " already exists; a new database needs a new file.");
    return native::createDatabase(path, locale, option, settings_);
}

void Engine::compact(const std::string& source, const std::string& target, const ProgressCallback& progress)
{
    compactWarnings_.clear();
    OpenRequest r = request(source, true, true, {});
    r.warnings = &compactWarnings_;
    if (progress) r.progress = &progress;
    readHeader(source);  // missing source, directory, unreadable: their own errors
    if (target.empty()) fail(ErrorCode::InvalidArgument, "No file name was given for the compacted database.");
    if (canonicalPath(source) == canonicalPath(target))
        fail(ErrorCode::SameFile, "A database cannot be compacted into itself: choose another file than " +
                                      quote(source) + ".");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)))
        fail(ErrorCode::TargetExists, "The file " + quote(target) + " already exists; compact writes a new file.");
    Driver& d = driverFor(r);
    if (progress) progress("Compacting", 0.0);
    if (d.description().can.compact == Compaction::ByCopy) {
        auto db = d.open(r);
        compactByCopy(*db, source, target, settings_, &compactWarnings_);
    } else {
        d.compact(r, target);  // its own, or NotSupported
    }
    if (progress) progress("Compacting", 1.0);
}

RepairSummary Engine::repair(const std::string& path, const ProgressCallback& progress)
{
    OpenRequest r = request(path, true, false, {});
    if (progress) r.progress = &progress;
    readHeader(path);
    if (OpenFileClaim::isOpen(path))
        fail(ErrorCode::FileInUse, "The database " + quote(path) + " is open; close it before repairing it.");
    // A table file of a directory database (an xBase .dbf): its driver
    // repairs the directory, rewriting index files whole, never the table.
    if (FileTarget t = targetOfFile(path); !t.connect.empty() && describe(t.database, t.connect).can.repair) {
        OpenRequest dir = request(t.database, true, false, t.connect);
        if (progress) dir.progress = &progress;
        RepairSummary s = driverFor(dir).repair(dir);
        if (progress) progress("Repairing", 1.0);
        return s;
    }
    Driver& d = driverFor(r);
    // Kept before the repair looks at the file, dropped again when it was
    // sound or the repair failed (the file is then as it was).
    if (progress) progress("Keeping the original", 0.0);
    const std::string kept = keepOriginal(path);
    RepairSummary s;
    try {
        s = d.repair(r);
    } catch (...) {
        dropKeptOriginal(kept);
        throw;
    }
    if (s.rebuilt)
        s.originalKeptAs = kept;
    else
        dropKeptOriginal(kept);
    if (progress) progress("Repairing", 1.0);
    return s;
}

} // namespace orvane::engine
