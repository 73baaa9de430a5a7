// The native driver: SQLite files, chosen by their header. Opens, creates,
// compacts (VACUUM INTO) and repairs them.
#include "engine/native/native_driver.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/error.h"
#include "engine/native/file_checks.h"
#include "engine/native/native_database.h"
#include "engine/native/native_rowset.h"
#include "engine/native/locale_string.h"
#include "engine/native/repair.h"
#include "engine/native/system_tables.h"
#include "engine/native/table_catalog.h"

namespace orvane::engine::native {
namespace {

// Turns open requests into SQLite connections and hands them to the database or row set that will
// own them. The open methods and compact run checkDatabaseFile before connecting, so a bad file
// gets its specific error rather than a general one from SQLite. compact checks integrity on both
// sides of the copy. createDatabase first claims the file name, then connects and fills the system
// tables, and removes the file if one of those later steps fails.
constexpr long defaultBusyTimeoutMs = 5000;
// PRAGMA application_id of the files Orvane creates ("ORVN").
constexpr long orvaneApplicationId = 0x4F52564E;

// A request may come without settings, so a null pointer is allowed and gives the default.
long busyTimeout(const Settings* s)
{
    return s ? s->getInt("Native", "BusyTimeout", defaultBusyTimeoutMs) : defaultBusyTimeoutMs;
}

ConnectOptions optionsFor(const OpenRequest& r)
{
    ConnectOptions o;
    o.path = r.name;
    o.readOnly = r.readOnly;
    o.exclusive = r.exclusive;
    o.busyTimeoutMs = busyTimeout(r.settings);
    return o;
}

constexpr FormatDescription nativeFormats[] = {
    {"Access", "", "database files", Location::File, "DB is a database file."},
};

// The first problem SQLite's integrity check finds in the file, or "".
std::string integrityProblem(Connection& c, const std::string& context)
{
    // The argument 1 stops the check at the first problem. A sound file answers with the single
    // row "ok"; no row at all counts as a problem, "no answer".
    Statement check(c, "PRAGMA integrity_check(1)");
    std::string first = check.step(context) ? check.columnText(0) : std::string("no answer");
    return first == "ok" ? std::string() : first;
}

std::string repairFirst(const std::string& source)
{
    return " Repair it first (Repair Database, or orvane-cli repair " + quote(source) +
           "), then compact the repaired file.";
}

// Holds no state of its own: what a call needs comes with its request, and the connections belong
// to the returned objects or end with the call.
class NativeDriver : public Driver {
public:
    const DriverDescription& description() const override { return native::description(); }

    bool recognisesHeader(std::span<const std::uint8_t> header) const override { return isSqliteHeader(header); }

    std::unique_ptr<Database> open(const OpenRequest& r) override
    {
        checkDatabaseFile(r.name);
        ConnectOptions o = optionsFor(r);
        // The options go to the database as well as the connection, because doOpenRows later
        // builds further connections from them.
        return std::make_unique<NativeDatabase>(std::make_shared<Connection>(o), o, r.connect);
    }

    // Opens one table without a NativeDatabase around it, so the row set is the sole owner of the
    // connection.
    std::unique_ptr<RowSet> openRows(const OpenRequest& r, const std::string& table) override
    {
        checkDatabaseFile(r.name);
        auto conn = std::make_shared<Connection>(optionsFor(r));
        TableLayout layout = readLayout(*conn, table);
        return std::make_unique<NativeRowSet>(std::move(conn), std::move(layout));
    }

    std::unique_ptr<RowSet> openSortedRows(const OpenRequest& r, const std::string& table, const std::string& field,
                                           bool descending) override
    {
        checkDatabaseFile(r.name);
        auto conn = std::make_shared<Connection>(optionsFor(r));
        // The sort has to be in the layout before the row set exists, since its constructor builds
        // the SELECT text from the layout's key.
        TableLayout layout = sortedLayout(readLayout(*conn, table), field, descending);
        return std::make_unique<NativeRowSet>(std::move(conn), std::move(layout));
    }

    void compact(const OpenRequest& source, const std::string& target) override
    {
        checkDatabaseFile(source.name);
        if (target.empty()) fail(ErrorCode::InvalidArgument, "No file name was given for the compacted database.");
        // Compared in canonical form because one file can be spelled in several ways. This comes
        // before the existence test, which would otherwise report the source itself as
        // TargetExists.
        if (canonicalPath(source.name) == canonicalPath(target))
            fail(ErrorCode::SameFile, "A database cannot be compacted into itself: choose another file than " +
                                          quote(source.name) + ".");
        std::error_code ec;
        // symlink_status does not follow links, so a link that points nowhere also counts as an
        // existing target.
        if (std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
            fail(ErrorCode::TargetExists, "The file " + quote(target) + " already exists; compact writes a new file.");
        ConnectOptions o = optionsFor(source);
        // Compacting only reads the source, so the request's own read-only and exclusive choices
        // are overridden.
        o.readOnly = true;
        o.exclusive = false;
        Connection c(o);
        const std::string context = "Compacting " + quote(source.name) + " into " + quote(target);
        // A copy of a damaged file carries the damage over (an index that
        // misses rows stays so), and a compact is expected to give a sound file.
        if (std::string problem = integrityProblem(c, context); !problem.empty())
            fail(ErrorCode::DatabaseDamaged, "The database " + quote(source.name) + " is damaged (" + problem +
                                                 "), so it was not compacted: the copy would keep the damage." +
                                                 repairFirst(source.name));
        try {
            Statement vacuum(c, "VACUUM INTO ?1");
            // Bound as a parameter, so quotes in the path need no escaping.
            vacuum.bindText(1, target);
            vacuum.run(context);
            ConnectOptions out = o;
            out.path = target;
            // Declared inside the try block, so a failed check closes this connection before the
            // handler removes the file.
            Connection copy(out);
            if (std::string problem = integrityProblem(copy, context); !problem.empty())
                fail(ErrorCode::DatabaseDamaged, "The compacted copy of " + quote(source.name) +
                                                     " came out damaged (" + problem + ") and was removed." +
                                                     repairFirst(source.name));
        } catch (...) {
            // The error_code form does not throw, so a failed removal cannot replace the error
            // being passed on.
            std::filesystem::remove(target, ec);
            throw;
        }
    }

    RepairSummary repair(const OpenRequest& r) override
    {
        Settings defaults;
        RepairProgress progress;
        // Stays empty when the request has no callback. Otherwise the callback is copied into the
        // lambda, which adds the "Repairing" label to the bare share.
        if (r.progress) progress = [report = *r.progress](double share) { report("Repairing", share); };
        return repairDatabase(r.name, r.settings ? *r.settings : defaults, progress);
    }
};

// Makes the new, empty file, refusing one that exists (also when it appears
// between the caller's check and now).
void makeEmptyFile(const std::string& path)
{
    // O_EXCL makes the test and the creation one step, so two callers cannot both win the name.
    // SQLite takes the resulting zero-length file for a new, empty database.
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    // fail throws, so no case runs on into the next. ENOENT means a folder on the way is missing,
    // ENOTDIR that something on the way is not a folder.
    switch (errno) {
    case EEXIST: fail(ErrorCode::DatabaseExists, "The file " + quote(path) + " already exists; a new database needs a new file.");
    case ENOENT:
    case ENOTDIR: fail(ErrorCode::DirectoryNotFound, "The folder for " + quote(path) + " does not exist.");
    case EACCES:
    case EPERM:
    case EROFS: fail(ErrorCode::PermissionDenied, "The file " + quote(path) + " cannot be created: permission denied.");
    default: fail(ErrorCode::IoError, "The file " + quote(path) + " cannot be created.");
    }
}

} // namespace

const DriverDescription& description()
{
    // Built once, on the first call, and kept until the program ends, so the references handed out
    // stay valid.
    static const DriverDescription d{
        .name = "native",
        .formats = nativeFormats,
        .can = {.write = true, .createTables = true, .addFields = true, .addIndexes = true, .primaryKeys = true,
                .compact = Compaction::Own, .repair = true},
        .names = {.table = {.reservedPrefix = "sqlite_", .reservedNote = "SQLite's own tables"}, .field = {}, .index = {}},
    };
    return d;
}

std::unique_ptr<Driver> makeDriver() { return std::make_unique<NativeDriver>(); }

std::unique_ptr<Database> createDatabase(const std::string& path, std::string_view locale, int option,
                                         const Settings& settings)
{
    if (option != 0 && option != 1)
        fail(ErrorCode::InvalidFormatOption, "The format option " + std::to_string(option) +
                                                 " is not valid: use 1 for format 1.0 or 0 for format 1.1.");
    // Parsed before the file is made, so an invalid locale leaves nothing on disk.
    LocaleString parsed = parseLocale(locale);
    if (path.empty()) fail(ErrorCode::InvalidArgument, "No file name was given for the new database.");
    // Must stay outside the try block: if the file already exists this throws, and the handler
    // below would otherwise delete a file that this call did not make.
    makeEmptyFile(path);
    ConnectOptions o;
    o.path = path;
    o.create = true;
    o.busyTimeoutMs = settings.getInt("Native", "BusyTimeout", defaultBusyTimeoutMs);
    try {
        auto conn = std::make_shared<Connection>(o);
        conn->exec("PRAGMA application_id=" + std::to_string(orvaneApplicationId));
        {
            // The system tables and the values in them are committed together. The inner scope
            // ends the transaction before the connection is moved into the database object.
            WriteTransaction tx(*conn);
            ensureSystemTables(*conn);
            writeInfo(*conn, "FormatVersion", option == 1 ? "1.0" : "1.1");
            writeInfo(*conn, "Locale", std::string(locale));
            writeInfo(*conn, "LangId", std::to_string(parsed.langId));
            writeInfo(*conn, "CodePage", std::to_string(parsed.codePage));
            writeInfo(*conn, "Country", std::to_string(parsed.country));
            tx.commit();
        }
        return std::make_unique<NativeDatabase>(std::move(conn), o, std::string());
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        // A journal left behind would lie beside the next database created under this name. The
        // connection is already closed here, as unwinding destroyed it.
        std::filesystem::remove(path + "-journal", ec);
        throw;
    }
}

} // namespace orvane::engine::native
