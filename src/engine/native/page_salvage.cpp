// Salvage of rows from a damaged SQLite file image; see page_salvage.h.
#include "engine/native/page_salvage.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "engine/error.h"
#include "engine/native/page_btree.h"

namespace orvane::engine::native::page {

namespace {

bool startsWithNoCase(const std::string& s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Equal lengths turn the prefix test into a test of the whole string.
bool sameNoCase(const std::string& a, std::string_view b) { return a.size() == b.size() && startsWithNoCase(a, b); }

std::string textOf(const RecordValue& v, std::uint32_t encoding)
{
    // A value that is not text gives an empty string, so a NULL `sql` ends up as the empty `sql`
    // that later steps skip.
    return v.kind == RecordValue::Kind::Text ? textToUtf8(v.bytes, encoding) : std::string();
}

// sqlite_master through SQLite itself, for when page 1 cannot be walked.
std::vector<SchemaEntry> schemaThroughSql(sqlite3* db)
{
    std::vector<SchemaEntry> entries;
    sqlite3_stmt* st = nullptr;
    if (!db || sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_master", -1, &st,
                                  nullptr) != SQLITE_OK)
        return entries;
    auto text = [&](int i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    // The loop ends at the first result that is not a row, an error included, so entries read
    // before a damaged spot are kept.
    while (sqlite3_step(st) == SQLITE_ROW)
        entries.push_back({text(0), text(1), text(2), sqlite3_column_int64(st, 3), text(4)});
    sqlite3_finalize(st);
    return entries;
}

// One table being rebuilt. `entry` points into Salvager::schema_ and `writer` into the target's
// writers; neither is owned here.
struct TableState {
    const SchemaEntry* entry = nullptr;
    TableWriter* writer = nullptr;
    WalkResult walk;
    std::map<std::size_t, std::uint64_t> columnCounts;  // values per record -> rows seen

    // The commonest number of values per record, 0 when no row was copied. Records written before
    // an ADD COLUMN are shorter, so one table can show several counts. On a tie the smaller count
    // wins, as the map runs upwards: {3: 10, 5: 40, 6: 40} gives 5.
    std::size_t usualColumnCount() const
    {
        std::size_t best = 0;
        std::uint64_t most = 0;
        for (auto [count, rows] : columnCounts)
            if (rows > most) best = count, most = rows;
        return best;
    }
};

// Runs one salvage, in phases that hand on their results through the members. The one `walker_`
// serves them all, so that a page reached by an earlier walk is not offered later as a lost leaf.
// Made for a single call of run().
class Salvager {
public:
    Salvager(const PageReader& reader, sqlite3* original, RebuiltDatabase& target,
             const std::function<void(double)>& progress)
        : reader_(reader), original_(original), target_(target), progress_(progress), walker_(reader)
    {
    }

    // The order matters. Tables must exist before rows are copied, and all known trees must be
    // walked before the remaining leaves are looked at. Counters come after the last insert, since
    // inserting can raise them too.
    SalvageResult run()
    {
        readSchema();
        createTables();
        copyTables();
        claimOtherTrees();
        placeUnreachedLeaves();
        restoreSequences();
        createOtherObjects();
        for (auto& t : tables_) {
            if (t.writer && t.writer->conflicts() > 0) {
                result_.rowsInConflictTables += t.writer->conflicts();
                result_.notices.push_back(std::to_string(t.writer->conflicts()) + " rows of " +
                                          quote(t.entry->name) + " break its constraints; they are kept in " +
                                          quote(t.writer->conflictTable()) + ".");
            }
        }
        if (result_.cellsLost > 0)
            result_.notices.push_back(std::to_string(result_.cellsLost) + " damaged rows could not be read.");
        if (result_.rowsUnplaced > 0)
            result_.notices.push_back(std::to_string(result_.rowsUnplaced) +
                                      " rows were found on pages that no table leads to and that could belong to more "
                                      "than one table (or to none); they were left out.");
        report(1.0);
        return result_;
    }

private:
    void report(double share)
    {
        if (progress_) progress_(std::min(1.0, share));
    }
    void reportPages()
    {
        // Every page is looked at about twice: once by a walk, once by the scan.
        report(double(walker_.pagesVisited()) / (2.0 * std::max<std::uint32_t>(1, reader_.pageCount())));
    }

    void readSchema()
    {
        const std::uint32_t enc = reader_.header().textEncoding;
        WalkResult walk = walker_.walkTable(1, [&](TableRow& row) {
            auto& v = row.values;
            // The five columns are type, name, tbl_name, rootpage and sql; a row without a
            // readable type and name is of no use to the later phases.
            if (v.size() < 5 || v[0].kind != RecordValue::Kind::Text || v[1].kind != RecordValue::Kind::Text)
                return false;
            SchemaEntry e{textOf(v[0], enc), textOf(v[1], enc), textOf(v[2], enc),
                          v[3].kind == RecordValue::Kind::Integer ? v[3].integer : 0, textOf(v[4], enc)};
            schema_.push_back(std::move(e));
            return true;
        });
        if (walk.damaged()) {
            // What SQLite can still read of the schema fills the gaps.
            std::set<std::string> known;
            for (auto& e : schema_) known.insert(e.name);
            for (auto& e : schemaThroughSql(original_))
                if (!known.count(e.name)) schema_.push_back(std::move(e));
        }
        // An empty schema from an undamaged walk is simply a database without tables, and the
        // salvage goes on.
        if (schema_.empty() && walk.damaged())
            fail(ErrorCode::DatabaseDamaged,
                 "The database is damaged beyond repair: its list of tables cannot be read, so no row can be "
                 "saved. The file was left as it was.");
    }

    void createTables()
    {
        std::string message;
        for (auto& e : schema_) {
            if (e.type != "table") continue;
            // SQLite reserves these names and makes such tables itself. The AUTOINCREMENT counters
            // are read later by claimOtherTrees(), and statistics are computed anew at the end.
            if (startsWithNoCase(e.name, "sqlite_")) {
                if (sameNoCase(e.name, "sqlite_stat1")) hadStatistics_ = true;
                continue;
            }
            if (e.sql.empty()) continue;
            bool created = target_.exec(e.sql, message);
            // A virtual table makes its shadow tables itself; their rows are
            // still copied into them below.
            if (!created && message.find("already exists") == std::string::npos) {
                result_.notices.push_back("The table " + quote(e.name) + " could not be made again (" + message +
                                          "); its rows could not be saved.");
                continue;
            }
            // A virtual table has no tree of its own, so it gets no TableState. Its shadow tables
            // have schema entries of their own and are added on their turn.
            if (startsWithNoCase(e.sql, "CREATE VIRTUAL")) continue;
            // Keeps a pointer into `schema_`, which therefore must not grow from here on. The
            // writer's address stays valid as more are made, because the target holds each by
            // unique_ptr.
            tables_.push_back({&e, &target_.writer(e.name), {}, {}});
        }
    }

    void copyTables()
    {
        for (auto& t : tables_) {
            // A damaged schema can hold any 64-bit number. Clamping keeps it from wrapping round
            // to some other page: 4294967298 would otherwise become page 2.
            auto root = std::uint32_t(std::clamp<std::int64_t>(t.entry->rootPage, 0, 0xFFFFFFFF));
            // WITHOUT ROWID tables are stored as index trees, whose records carry no rowid; the 0
            // passed below only fills the parameter.
            if (t.writer->withoutRowid()) {
                t.walk = walker_.walkIndex(root, [&](std::vector<RecordValue>& values) {
                    if (t.writer->insert(0, values) == TableWriter::Outcome::Refused) return false;
                    ++t.columnCounts[values.size()];
                    return true;
                });
            } else {
                t.walk = walker_.walkTable(root, [&](TableRow& row) {
                    if (t.writer->insert(row.rowid, row.values) == TableWriter::Outcome::Refused) return false;
                    // A row that went to the conflict table counts here as well, since its record
                    // has this table's shape. placeUnreachedLeaves() uses the counts to choose
                    // between tables.
                    ++t.columnCounts[row.values.size()];
                    return true;
                });
            }
            result_.rowsSaved += t.walk.rows;
            result_.cellsLost += t.walk.cellsLost;
            result_.subtreesLost += t.walk.pagesMissing;
            reportPages();
        }
    }

    // Walks every other tree the schema names (SQLite's own tables, the
    // indexes), so that none of their pages is taken for a lost leaf.
    void claimOtherTrees()
    {
        std::set<std::int64_t> copied;
        for (auto& t : tables_) copied.insert(t.entry->rootPage);
        const std::uint32_t enc = reader_.header().textEncoding;
        for (auto& e : schema_) {
            // Leaves out entries without a tree, such as views, and trees that copyTables() has
            // walked. Tables that could not be made again are still walked, so their rows are not
            // offered to another table.
            if (e.rootPage <= 0 || e.rootPage > 0xFFFFFFFF || copied.count(e.rootPage)) continue;
            auto root = std::uint32_t(e.rootPage);
            if (e.type == "index") {
                // The rows are ignored; the walk is made for the pages it visits.
                walker_.walkIndex(root, [](std::vector<RecordValue>&) { return true; });
            } else if (e.type == "table") {
                bool sequence = sameNoCase(e.name, "sqlite_sequence");
                walker_.walkTable(root, [&](TableRow& row) {
                    // A row of sqlite_sequence is a table name and the highest number handed out;
                    // rows of another shape are passed over.
                    if (sequence && row.values.size() >= 2 && row.values[0].kind == RecordValue::Kind::Text &&
                        row.values[1].kind == RecordValue::Kind::Integer)
                        sequences_.emplace_back(textOf(row.values[0], enc), row.values[1].integer);
                    return true;
                });
            }
        }
        reportPages();
    }

    // Whether every row of a lost page can be this table's.
    bool fitsTable(TableState& t, const std::vector<TableRow>& rows)
    {
        // The pages come from a scan of table leaves, which a WITHOUT ROWID table does not have,
        // and a table with no gap has no place for a lost page.
        if (t.writer->withoutRowid() || t.walk.missing.empty()) return false;
        for (const TableRow& row : rows) {
            // A leaf belongs to one tree, so a single row that does not fit rules the table out
            // for the whole page.
            if (!t.writer->fits(row.values)) return false;
            bool inGap = std::any_of(t.walk.missing.begin(), t.walk.missing.end(),
                                     [&](const KeyRange& r) { return r.contains(row.rowid); });
            // The rowid must fall where the walk lost something and must not be stored yet. If
            // only rowids 100 to 200 are missing, a page holding row 250 is not this table's.
            if (!inGap || t.writer->hasRowid(row.rowid)) return false;
        }
        return true;
    }

    void placeUnreachedLeaves()
    {
        // Must come before unusedTableLeaves(): free pages can still hold deleted rows, which
        // should not come back.
        walker_.markFreelist();
        // The schema's own tree may have lost pages too, but its rows are
        // not data: only tables that lost pages can own an unreached leaf.
        bool anyDamaged = std::any_of(tables_.begin(), tables_.end(),
                                      [](const TableState& t) { return !t.walk.missing.empty(); });
        // Without a gap in some table fitsTable() would refuse every page, so the scan is spared
        // and nothing is counted as unplaced.
        if (!anyDamaged) return;
        std::vector<TableRow> rows;
        for (std::uint32_t number : walker_.unusedTableLeaves()) {
            std::uint64_t lost = 0;
            if (!walker_.readLeafRows(number, rows, lost)) continue;
            std::vector<TableState*> fitting;
            // Tested afresh for each page, because hasRowid() also sees the rows placed from
            // earlier pages.
            for (auto& t : tables_)
                if (fitsTable(t, rows)) fitting.push_back(&t);
            if (fitting.size() > 1) {
                // Several tables could take the rows: keep only those whose
                // records have the same number of values as these.
                std::erase_if(fitting, [&](TableState* t) {
                    // With rows of 4 values and two candidates whose usual counts are 4 and 6, the
                    // first remains. A table from which no row was copied has the count 0 and
                    // drops out here, though it can still win as the sole candidate.
                    return std::any_of(rows.begin(), rows.end(), [&](const TableRow& r) {
                        return r.values.size() != t->usualColumnCount();
                    });
                });
            }
            // None or several left: a wrong guess would mix foreign rows into a table, so the page
            // is only counted.
            if (fitting.size() != 1) {
                result_.rowsUnplaced += rows.size();
                continue;
            }
            TableState& t = *fitting.front();
            walker_.markUsed(number);
            result_.cellsLost += lost;
            for (TableRow& row : rows) {
                // Only Refused is a loss; a row kept in the conflict table counts as saved.
                if (t.writer->insert(row.rowid, row.values) == TableWriter::Outcome::Refused) {
                    ++result_.cellsLost;
                    continue;
                }
                ++result_.rowsSaved;
                ++result_.rowsFromLostPages;
            }
        }
        reportPages();
    }

    // AUTOINCREMENT counters: never lower than the original's, so that
    // numbers once handed out are not given again.
    void restoreSequences()
    {
        if (sequences_.empty()) return;
        sqlite3* db = target_.handle();
        sqlite3_stmt* raise = nullptr;
        sqlite3_stmt* add = nullptr;
        // Copying rows with their rowids may already have set a counter. If the rows reached 90
        // and the original stood at 120, max() gives 120.
        sqlite3_prepare_v2(db, "UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1", -1, &raise, nullptr);
        // For tables whose counter has no row yet, such as emptied ones. sqlite_sequence has no
        // unique constraint on the name, so the NOT EXISTS is what prevents a second row.
        sqlite3_prepare_v2(db, "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE NOT EXISTS "
                               "(SELECT 1 FROM sqlite_sequence WHERE name = ?1)", -1, &add, nullptr);
        for (auto& [name, seq] : sequences_) {
            for (sqlite3_stmt* s : {raise, add}) {
                // When no AUTOINCREMENT table was made, sqlite_sequence does not exist, preparing
                // fails and the statement stays null.
                if (!s) continue;
                // SQLite refuses new bindings on a statement that has been stepped and not reset.
                sqlite3_reset(s);
                sqlite3_bind_text(s, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(s, 2, seq);
                sqlite3_step(s);
            }
        }
        sqlite3_finalize(raise);
        sqlite3_finalize(add);
    }

    void createOtherObjects()
    {
        std::set<std::string> made;
        for (auto& t : tables_) made.insert(t.entry->name);
        std::string message;
        // Indexes first, then views, then triggers, so that no trigger fires
        // while rows are copied and every view finds its tables.
        for (const char* type : {"index", "view", "trigger"}) {
            for (auto& e : schema_) {
                // Automatic indexes have no SQL; the constraints in their table's own statement
                // have already made them.
                if (e.type != type || e.sql.empty()) continue;
                // The failed table has its own notice, so its indexes are skipped without another.
                if (std::string_view(type) == "index" && !made.count(e.tableName)) continue;
                if (target_.exec(e.sql, message)) continue;
                if (std::string_view(type) == "index")
                    result_.notices.push_back("The index " + quote(e.name) + " on " + quote(e.tableName) +
                                              " could not be made again (" + message +
                                              "); the rows are all kept and the index was left out.");
                else
                    result_.notices.push_back("The " + e.type + " " + quote(e.name) + " could not be made again (" +
                                              message + ").");
            }
        }
        // Runs last because ANALYZE gathers its figures per index, so the indexes must exist and
        // the rows be in place.
        if (hadStatistics_) target_.exec("ANALYZE", message);
    }

    const PageReader& reader_;
    sqlite3* original_;
    RebuiltDatabase& target_;
    // A reference, not a copy: the caller's function must outlive this object. It may be empty,
    // which report() checks.
    const std::function<void(double)>& progress_;
    // Remembers the visited pages across all phases, which also drives the progress figure.
    BtreeWalker walker_;
    // Filled by readSchema() and left unchanged afterwards, as `tables_` points into it.
    std::vector<SchemaEntry> schema_;
    std::vector<TableState> tables_;
    std::vector<std::pair<std::string, std::int64_t>> sequences_;
    bool hadStatistics_ = false;
    SalvageResult result_;
};

} // namespace

SalvageResult salvage(const PageReader& reader, sqlite3* original, RebuiltDatabase& target,
                      const std::function<void(double)>& progress)
{
    return Salvager(reader, original, target, progress).run();
}

} // namespace orvane::engine::native::page
