// Compact of an Access file into a new native database: the structure is
// read first (so a file that cannot be read fails before anything is
// written), then each table is created, filled through the native bulk
// loader (counters keep their numbers) and given its indexes. On any
// failure the half-written target is removed; the source is only read.
#include "engine/jet/jet_compact.h"

#include <cstdio>
#include <filesystem>

#include "engine/error.h"
#include "engine/jet/jet_database.h"
#include "engine/jet/reader_client.h"
#include "engine/native/bulk_load.h"
#include "engine/native/native_driver.h"

namespace orvane::engine::jet {
namespace {

struct TablePlan {
    std::string name;
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;
};

// A field as the native database creates it: the fixed Binary type, which
// new tables cannot have, becomes Binary of the same size (so it can still
// be indexed); values are the same bytes. The other types, Large Number and
// Decimal (with its precision and scale) among them, are the same type.
FieldDef targetField(FieldDef f)
{
    if (f.type == type::FixedBinary) f.type = type::Binary;
    f.attributes &= attr::Counter;  // a calculated field's copy holds its stored results
    return f;
}

// The indexes the copy gets: an index of the source that cannot be read
// (listed without fields) is left out, with a warning, rather than
// stopping the copy.
std::vector<IndexDef> copiedIndexes(const std::string& table, std::vector<IndexDef> indexes,
                                    std::vector<std::string>* warnings)
{
    std::erase_if(indexes, [&](const IndexDef& ix) {
        if (!ix.unreadable && !ix.fields.empty()) return false;
        if (warnings)
            warnings->push_back("The index " + quote(ix.name) + " of the table " + quote(table) +
                                " is damaged and cannot be read; the copy has no such index.");
        return true;
    });
    return indexes;
}

void removeTarget(const std::string& target)
{
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(target + suffix, ec);
}

} // namespace

void compactToNative(const OpenRequest& source, const std::string& target)
{
    Settings defaults;
    const Settings& settings = source.settings ? *source.settings : defaults;
    JetDatabase jet(ReaderClient::start(source.name, source.settings), source.name);

    std::vector<TablePlan> plans;
    for (const auto& t : jet.tables()) {
        if (t.system) continue;
        TablePlan p{t.name, {}, copiedIndexes(t.name, jet.indexes(t.name), source.warnings)};
        for (const auto& f : jet.fields(t.name)) p.fields.push_back(targetField(f));
        plans.push_back(std::move(p));
    }

    bool created = false;
    std::string stage;
    try {
        auto db = native::createDatabase(target, compactLocale, 0, settings);
        created = true;
        for (const auto& p : plans) {
            stage = "the table " + quote(p.name);
            db->createTable(p.name, p.fields);
            {
                native::BulkLoader load(*db, p.name);
                auto rows = jet.openRows(p.name);
                for (; !rows->atEnd(); rows->moveNext()) {
                    std::vector<Value> values;
                    values.reserve(p.fields.size());
                    for (std::size_t i = 0; i < p.fields.size(); ++i) values.push_back(rows->value(static_cast<int>(i)));
                    load.add(values);
                }
                load.commit();
            }
            for (const auto& ix : p.indexes) {
                stage = "the index " + quote(ix.name) + " of the table " + quote(p.name);
                db->addIndex(p.name, ix);
            }
        }
        db->close();
    } catch (const Error& e) {
        if (created) removeTarget(target);
        if (stage.empty()) throw;
        throw Error(e.code(), "Compacting " + quote(source.name) + " stopped at " + stage + ": " + e.text());
    } catch (...) {
        if (created) removeTarget(target);
        throw;
    }
}

} // namespace orvane::engine::jet
