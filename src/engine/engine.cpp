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

namespace fs = std::filesystem;

namespace orvane::engine {
namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Formats the program knows by name whose drivers are still to come. Their
// kinds fail with "no driver yet"; once a driver describes a format of the
// same name, its entry here is passed over.
constexpr FormatDescription awaitedFormats[] = {
    {"Paradox 3.X", "Paradox 3.X", "Paradox 3.X tables", Location::Directory, "DB is the directory of the tables."},
    {"Btrieve", "btrieve", "Btrieve dictionaries", Location::File, "DB is the dictionary file (.ddf)."},
    {"ODBC", "odbc", "ODBC data sources", Location::DataSource,
     "DB is the connect string, such as \"DSN=sales;UID=me\"; a\nstring that begins with \"ODBC;\" is used as it is."},
};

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
    for (const auto& f : awaitedFormats) add(f);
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

void Engine::addDriver(std::unique_ptr<Driver> driver) { drivers_.push_back(std::move(driver)); }

OpenRequest Engine::request(const std::string& name, bool exclusive, bool readOnly, std::string_view connect) const
{
    OpenRequest r;
    r.name = name;
    r.exclusive = exclusive;
    r.readOnly = readOnly;
    r.connect = std::string(connect);
    r.kind = connectKind(connect);
    r.settings = &settings_;
    return r;
}

Driver& Engine::driverFor(const OpenRequest& r) const
{
    if (!r.kind.empty()) {
        for (const auto& d : drivers_)
            if (d->servesKind(r.kind)) return *d;
        for (const auto& k : awaitedFormats)
            if (sameName(k.kind, r.kind))
                fail(ErrorCode::NoSuchDriver, "Orvane cannot open " + std::string(k.what) + " yet: no driver for " +
                                                  quote(r.kind) + " is available.");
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
    if (header.empty()) fail(ErrorCode::NotADatabase, "The file " + quote(r.name) + " is empty; it is not a database.");
    fail(ErrorCode::NotADatabase, "The file " + quote(r.name) + " is not a database that Orvane can open.");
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

void Engine::compact(const std::string& source, const std::string& target)
{
    OpenRequest r = request(source, true, true, {});
    readHeader(source);  // missing source, directory, unreadable: their own errors
    if (target.empty()) fail(ErrorCode::InvalidArgument, "No file name was given for the compacted database.");
    if (canonicalPath(source) == canonicalPath(target))
        fail(ErrorCode::SameFile, "A database cannot be compacted into itself: choose another file than " +
                                      quote(source) + ".");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)))
        fail(ErrorCode::TargetExists, "The file " + quote(target) + " already exists; compact writes a new file.");
    Driver& d = driverFor(r);
    if (d.description().can.compact == Compaction::ByCopy) {
        auto db = d.open(r);
        compactByCopy(*db, source, target, settings_);
        return;
    }
    d.compact(r, target);  // its own, or NotSupported
}

RepairSummary Engine::repair(const std::string& path)
{
    OpenRequest r = request(path, true, false, {});
    readHeader(path);
    if (OpenFileClaim::isOpen(path))
        fail(ErrorCode::FileInUse, "The database " + quote(path) + " is open; close it before repairing it.");
    return driverFor(r).repair(r);
}

} // namespace orvane::engine
