// The copy loop: one table at a time, every record through the source's
// scan and the target's loader, then the values of its many-valued fields
// into tables of their own, indexes last.
#include "engine/copy/copy_database.h"

#include <algorithm>
#include <unordered_map>

#include "engine/error.h"
#include "engine/names.h"
#include "engine/rowset.h"

namespace orvane::engine {
namespace {

// `base` cut to the longest name a table or field may have (whole UTF-8
// characters), made unlike every name in `taken` by a suffix "_2", "_3" ...
std::string freeName(const std::string& base, const std::vector<std::string>& taken)
{
    auto cut = [](std::string s, std::size_t chars) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < s.size(); ++i)
            if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == chars) return s.substr(0, i);
        return s;
    };
    auto isTaken = [&](const std::string& name) {
        for (const auto& t : taken)
            if (sameName(t, name)) return true;
        return false;
    };
    const auto longest = static_cast<std::size_t>(maxNameLength);
    std::string name = cut(base, longest);
    for (int i = 2; isTaken(name); ++i) {
        std::string suffix = "_" + std::to_string(i);
        name = cut(base, longest - suffix.size()) + suffix;
    }
    return name;
}

bool holdsSeveral(const FieldDef& f) { return (f.attributes & (attr::Attachment | attr::MultiValued)) != 0; }

FieldDef linkFieldDef(const std::string& name) { return FieldDef{name, type::Long, 4, 0, 0}; }

} // namespace

std::vector<TableCopy> planCopy(Database& source, const FieldMapping& mapField, std::vector<std::string>* warnings)
{
    std::vector<TableCopy> plan;
    std::vector<std::string> tableNames;
    for (const auto& t : source.tables())
        if (!t.system) tableNames.push_back(t.name);
    for (const auto& t : source.tables()) {
        if (t.system) continue;
        TableCopy p{t.name, {}, source.indexes(t.name), {}, {}};
        std::erase_if(p.indexes, [&](const IndexDef& ix) {
            if (!ix.unreadable && !ix.fields.empty()) return false;
            if (warnings)
                warnings->push_back("The index " + quote(ix.name) + " of the table " + quote(t.name) +
                                    " is damaged and cannot be read; the copy has no such index.");
            return true;
        });
        std::vector<std::string> fieldNames;
        std::vector<std::string> several;
        for (const auto& f : source.fields(t.name)) {
            p.fields.push_back(mapField(f));
            fieldNames.push_back(f.name);
            if (holdsSeveral(f)) several.push_back(f.name);
        }
        // The index Access keeps on the ids of a complex field (its users
        // can index no such field) has its match in the link field's index.
        std::erase_if(p.indexes, [&](const IndexDef& ix) {
            return std::any_of(ix.fields.begin(), ix.fields.end(), [&](const IndexField& k) {
                return std::any_of(several.begin(), several.end(), [&](const std::string& s) { return sameName(s, k.name); });
            });
        });
        for (const auto& field : several) {
            std::vector<FieldDef> valueFields;
            try {
                valueFields = source.valueFields(t.name, field);
            } catch (const Error& e) {
                if (warnings)
                    warnings->push_back("The values of the field " + quote(field) + " of the table " + quote(t.name) +
                                        " cannot be read (" + e.text() + "); the copy keeps only the field's summary of them.");
                continue;
            }
            if (p.linkField.empty()) p.linkField = freeName("RecordID", fieldNames);
            ValuesCopy v{field, freeName(t.name + "_" + field, tableNames), {linkFieldDef(p.linkField)}};
            tableNames.push_back(v.table);
            for (std::size_t i = 1; i < valueFields.size(); ++i) v.fields.push_back(mapField(valueFields[i]));
            p.values.push_back(std::move(v));
        }
        if (!p.values.empty()) {
            p.fields.push_back(linkFieldDef(p.linkField));
            if (p.indexes.size() < static_cast<std::size_t>(maxIndexesPerTable))
                p.indexes.push_back(IndexDef{p.linkField, {{p.linkField, false}}, true, false, false});
        }
        plan.push_back(std::move(p));
    }
    return plan;
}

namespace {

// Loads the values of one field; each takes the number of its record.
void copyValues(Database& source, const TableCopy& p, const ValuesCopy& v, Database& target,
                const std::unordered_map<std::string, std::int64_t>& numbers)
{
    target.createTable(v.table, v.fields);
    {
        auto load = target.openLoader(v.table);
        auto rows = source.openValues(p.name, v.field);
        std::vector<Value> values;
        rows->forEachRecord([&](const Record& r) {
            values.assign(v.fields.size(), Value());
            if (!r.values.empty() && r.values[0].kind() == Value::Kind::Text)
                if (auto it = numbers.find(r.values[0].asText()); it != numbers.end()) values[0] = Value::integer(it->second);
            for (std::size_t i = 1; i < values.size() && i < r.values.size(); ++i) values[i] = r.values[i];
            load->add(values);
            return true;
        });
        load->commit();
    }
    target.addIndex(v.table, IndexDef{p.linkField, {{p.linkField, false}}, false, false, false});
}

} // namespace

void copyTables(Database& source, const std::vector<TableCopy>& plan, Database& target, const std::string& what)
{
    std::string stage;
    try {
        for (const auto& p : plan) {
            stage = "the table " + quote(p.name);
            target.createTable(p.name, p.fields);
            // The number each record is given, by its key in the source.
            std::unordered_map<std::string, std::int64_t> numbers;
            {
                auto load = target.openLoader(p.name);
                auto rows = source.openRows(p.name);
                const std::size_t sourceFields = p.values.empty() ? p.fields.size() : p.fields.size() - 1;
                std::vector<Value> values;
                rows->forEachRecord([&](const Record& r) {
                    values.assign(r.values.begin(), r.values.begin() + static_cast<std::ptrdiff_t>(
                                                                           std::min(r.values.size(), sourceFields)));
                    values.resize(p.fields.size());
                    if (!p.values.empty()) {
                        const auto number = static_cast<std::int64_t>(numbers.size()) + 1;
                        values.back() = Value::integer(number);
                        numbers.emplace(r.key, number);
                    }
                    load->add(values);
                    return true;
                });
                load->commit();
            }
            for (const auto& v : p.values) {
                stage = "the values of the field " + quote(v.field) + " of the table " + quote(p.name);
                copyValues(source, p, v, target, numbers);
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
