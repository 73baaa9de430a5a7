// The copy loop: one table at a time, every record through the source's
// scan and the target's loader, indexes last.
#include "engine/copy/copy_database.h"

#include "engine/error.h"
#include "engine/rowset.h"

namespace orvane::engine {

std::vector<TableCopy> planCopy(Database& source, const FieldMapping& mapField, std::vector<std::string>* warnings)
{
    std::vector<TableCopy> plan;
    for (const auto& t : source.tables()) {
        if (t.system) continue;
        TableCopy p{t.name, {}, source.indexes(t.name)};
        std::erase_if(p.indexes, [&](const IndexDef& ix) {
            if (!ix.unreadable && !ix.fields.empty()) return false;
            if (warnings)
                warnings->push_back("The index " + quote(ix.name) + " of the table " + quote(t.name) +
                                    " is damaged and cannot be read; the copy has no such index.");
            return true;
        });
        for (const auto& f : source.fields(t.name)) p.fields.push_back(mapField(f));
        plan.push_back(std::move(p));
    }
    return plan;
}

void copyTables(Database& source, const std::vector<TableCopy>& plan, Database& target, const std::string& what)
{
    std::string stage;
    try {
        for (const auto& p : plan) {
            stage = "the table " + quote(p.name);
            target.createTable(p.name, p.fields);
            {
                auto load = target.openLoader(p.name);
                auto rows = source.openRows(p.name);
                std::vector<Value> values;
                rows->forEachRecord([&](const Record& r) {
                    values.assign(r.values.begin(), r.values.begin() + static_cast<std::ptrdiff_t>(
                                                                           std::min(r.values.size(), p.fields.size())));
                    values.resize(p.fields.size());
                    load->add(values);
                    return true;
                });
                load->commit();
            }
            for (const auto& ix : p.indexes) {
                stage = "the index " + quote(ix.name) + " of the table " + quote(p.name);
                target.addIndex(p.name, ix);
            }
        }
    } catch (const Error& e) {
        if (stage.empty()) throw;
        throw Error(e.code(), what + " stopped at " + stage + ": " + e.text());
    }
}

} // namespace orvane::engine
