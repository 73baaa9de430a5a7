// The complex fields of .accdb files (attachments, multi-valued fields). The
// parent row holds only an id; MSysComplexColumns names, for each such
// column (by the MSysObjects ids of its table), the hidden "flat" table
// that holds its rows and the kind of the field (the id of an
// MSysComplexType_… table). A flat table's column "_<field>" holds the
// parent's id; an attachment's rows have FileName, FileType and FileData,
// a multi-valued field's rows a column "value".
//
// The values themselves are read as records of their own (openValues): the
// flat table's rows, each with the key of the parent record that holds its
// id, found by one pass over the parent table before the first read.
#include <exception>
#include <functional>

// clang-format off
#include <glib.h>
#include <mdbtools.h>
// clang-format on

#include "engine/error.h"
#include "engine/jet/reader/jet_attachment.h"
#include "engine/jet/reader/jet_file.h"
#include "engine/names.h"
#include "engine/value_text.h"

namespace orvane::engine::jet {
namespace {

constexpr std::size_t scanBatch = 4096;
constexpr std::size_t scanBytes = std::size_t(4) << 20;
// The MSysObjects id of a table is its definition page with the object
// kind in the top byte; libmdb keeps the page.
constexpr std::int64_t idMask = 0x00FFFFFF;

std::optional<std::size_t> fieldNamed(const std::vector<FieldDef>& fields, std::string_view name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (sameName(fields[i].name, name)) return i;
    return std::nullopt;
}

// Set while the tables behind complex fields are read, so that a complex
// field of those tables (only a damaged file has one) is not followed.
struct ReadingComplex {
    bool& flag;
    explicit ReadingComplex(bool& f) : flag(f) { flag = true; }
    ~ReadingComplex() { flag = false; }
    ReadingComplex(const ReadingComplex&) = delete;
    ReadingComplex& operator=(const ReadingComplex&) = delete;
};

std::int64_t integerOf(const Value& v) { return v.kind() == Value::Kind::Integer ? v.asInteger() : -1; }

} // namespace

const JetFile::TableEntry* JetFile::entryWithId(std::int64_t id) const
{
    for (const auto& t : tables_)
        if (static_cast<std::int64_t>(static_cast<MdbCatalogEntry*>(t.entry)->table_pg) == (id & idMask)) return &t;
    return nullptr;
}

void JetFile::scanTable(const std::string& table, const std::function<void(const Record&)>& visit, bool complexIds)
{
    // Batch by batch: an attachment's rows hold its files' data.
    auto cursor = openCursor(table, complexIds);
    std::vector<Record> batch = cursor->first(scanBatch, scanBytes);
    while (!batch.empty()) {
        for (const Record& r : batch) visit(r);
        if (cursor->exhausted()) break;
        batch = cursor->after(batch.back().key, scanBatch, scanBytes);
    }
}

std::optional<JetFile::ComplexLink> JetFile::complexLink(const TableEntry& parent, const std::string& column)
{
    if (readingComplex_) return std::nullopt;
    const ReadingComplex reading{readingComplex_};
    try {
        if (!complexColumns_) {
            complexColumns_.emplace();
            auto cursor = openCursor("MSysComplexColumns");
            auto name = fieldNamed(cursor->fields(), "ColumnName");
            auto typeId = fieldNamed(cursor->fields(), "ComplexTypeObjectID");
            auto flatId = fieldNamed(cursor->fields(), "FlatTableID");
            auto tableId = fieldNamed(cursor->fields(), "ConceptualTableID");
            if (name && typeId && flatId && tableId) {
                cursor.reset();
                scanTable("MSysComplexColumns", [&](const Record& r) {
                    if (r.values[*name].kind() != Value::Kind::Text) return;
                    complexColumns_->push_back({r.values[*name].asText(), integerOf(r.values[*typeId]),
                                                integerOf(r.values[*flatId]), integerOf(r.values[*tableId])});
                });
            }
        }
        const auto parentId = static_cast<std::int64_t>(static_cast<MdbCatalogEntry*>(parent.entry)->table_pg);
        for (const ComplexColumnRow& row : *complexColumns_) {
            if ((row.tableId & idMask) != parentId || !sameName(row.column, column)) continue;
            const TableEntry* flat = entryWithId(row.flatId);
            const TableEntry* kind = entryWithId(row.typeId);
            if (!flat || !kind) return std::nullopt;
            return ComplexLink{sameName(kind->name, "MSysComplexType_Attachment") ? attr::Attachment : attr::MultiValued,
                               flat->name};
        }
    } catch (const std::exception&) {
        // No readable link: the field stays the id its row holds.
    }
    return std::nullopt;
}

std::shared_ptr<const ComplexSummaries> JetFile::complexSummaries(const ComplexLink& link, const std::string& column)
{
    auto out = std::make_shared<ComplexSummaries>();
    if (readingComplex_) return out;
    const ReadingComplex reading{readingComplex_};
    try {
        std::vector<FieldDef> flatFields = fields(link.flatTable);
        auto parentId = fieldNamed(flatFields, "_" + column);
        auto shown = fieldNamed(flatFields, link.kind == attr::Attachment ? "FileName" : "value");
        if (!parentId || !shown) return out;
        scanTable(link.flatTable, [&](const Record& r) {
            const Value& id = r.values[*parentId];
            const Value& v = r.values[*shown];
            if (id.kind() != Value::Kind::Integer || v.isNull()) return;
            std::string& text = (*out)[id.asInteger()];
            if (!text.empty()) text += "; ";
            appendText(text, v);
        });
    } catch (const std::exception&) {
        // Rows that cannot be read leave the field empty, never the table unreadable.
    }
    return out;
}

JetFile::ValuesPlan JetFile::valuesPlan(const std::string& table, const std::string& field)
{
    const TableEntry& entry = find(table);
    ValuesPlan plan;
    plan.parent = entry.name;
    const std::vector<FieldDef> parentFields = fields(entry.name);
    auto at = fieldNamed(parentFields, field);
    if (!at) fail(ErrorCode::FieldNotFound, "There is no field " + quote(field) + " in the table " + quote(entry.name) + ".");
    plan.column = parentFields[*at].name;
    std::optional<ComplexLink> link;
    if (parentFields[*at].attributes & (attr::Attachment | attr::MultiValued)) link = complexLink(entry, plan.column);
    if (!link)
        fail(ErrorCode::NotSupported, "The field " + quote(plan.column) + " of the table " + quote(entry.name) +
                                          " holds one value a record; it has no values of its own to read.");
    plan.link = *link;
    const std::vector<FieldDef> flat = fields(link->flatTable);
    auto parentId = fieldNamed(flat, "_" + plan.column);
    std::vector<std::string_view> wanted{"value"};
    if (link->kind == attr::Attachment) wanted = {"FileName", "FileType", "FileData"};
    plan.fields.push_back(FieldDef{"Record", type::Text, 16, 0, 0});
    bool complete = parentId.has_value();
    for (std::string_view name : wanted) {
        auto column = fieldNamed(flat, name);
        if (!column) {
            complete = false;
            break;
        }
        plan.shown.push_back(*column);
        plan.fields.push_back(flat[*column]);
    }
    if (!complete)
        fail(ErrorCode::DatabaseDamaged, "The values of the field " + quote(plan.column) + " of the table " +
                                             quote(entry.name) + " cannot be read: the table " + quote(link->flatTable) +
                                             " that holds them lacks its usual fields.");
    plan.parentId = *parentId;
    return plan;
}

std::vector<FieldDef> JetFile::valueFields(const std::string& table, const std::string& field)
{
    return valuesPlan(table, field).fields;
}

std::unique_ptr<JetCursor> JetFile::openValues(const std::string& table, const std::string& field)
{
    ValuesPlan plan = valuesPlan(table, field);
    auto cursor = openCursor(plan.link.flatTable);
    // The parent's keys by the id each record holds, learnt once.
    auto keys = std::make_shared<std::unordered_map<std::int64_t, std::string>>();
    auto prepare = [this, keys, parent = plan.parent, column = plan.column] {
        const std::optional<std::size_t> at = fieldNamed(fields(parent), column);
        if (!at) return;
        scanTable(
            parent,
            [&](const Record& r) {
                if (*at < r.values.size() && r.values[*at].kind() == Value::Kind::Integer)
                    keys->emplace(r.values[*at].asInteger(), r.key);
            },
            true);
    };
    const bool attachment = plan.link.kind == attr::Attachment;
    auto apply = [keys, attachment, parentId = plan.parentId, shown = plan.shown](Record& r) {
        std::vector<Value> values;
        values.reserve(shown.size() + 1);
        const Value& id = r.values[parentId];
        auto key = id.kind() == Value::Kind::Integer ? keys->find(id.asInteger()) : keys->end();
        values.push_back(key == keys->end() ? Value() : Value::text(key->second));
        for (std::size_t column : shown) values.push_back(std::move(r.values[column]));
        // FileData, the last: the file's own bytes; a stored form that cannot
        // be unpacked is kept as it is, so nothing is lost.
        if (attachment && values.back().kind() == Value::Kind::Bytes)
            if (auto file = attachedFile(values.back().asBytes())) values.back() = Value::bytes(std::move(*file));
        r.values = std::move(values);
    };
    cursor->reshape(plan.fields, std::move(prepare), std::move(apply));
    return cursor;
}

} // namespace orvane::engine::jet
