// The catalogue of an Access file, asked of the reader process and kept
// until a refresh.
#include "engine/jet/jet_database.h"

#include "engine/error.h"
#include "engine/jet/jet_driver.h"
#include "engine/jet/jet_rowset.h"
#include "engine/jet/reader_client.h"
#include "engine/names.h"

namespace orvane::engine::jet {
namespace {

std::vector<FieldDef> fieldList(const std::string& body)
{
    wire::Reader r(body);
    std::vector<FieldDef> list;
    std::uint32_t n = r.count(16);
    for (std::uint32_t i = 0; i < n; ++i) list.push_back(r.field());
    return list;
}

} // namespace

std::string readOnlyText(const std::string& path)
{
    return "The Access file " + quote(path) +
           " was written by the Jet engine and opens read-only. Compact it into a new Orvane database "
           "(File > Compact Database) to get a copy that can be changed.";
}

JetDatabase::JetDatabase(std::shared_ptr<ReaderClient> reader, std::string path)
    : reader_(std::move(reader)), path_(std::move(path)), claim_(path_)
{
}

JetDatabase::~JetDatabase() { close(); }

const DriverDescription& JetDatabase::description() const { return jet::description(); }

void JetDatabase::doClose()
{
    reader_.reset();
    claim_.release();
    tables_.reset();
    fields_.clear();
    indexes_.clear();
}

std::string JetDatabase::closedText() const { return "The database " + quote(path_) + " is closed."; }

std::string JetDatabase::readOnlyText(const std::string& action) const
{
    return "Cannot " + action + ": " + jet::readOnlyText(path_);
}

std::string JetDatabase::noTableText(const std::string& table) const
{
    return "There is no table " + quote(table) + " in the Access file " + quote(path_) + ".";
}

ReaderClient& JetDatabase::reader()
{
    if (!reader_) fail(ErrorCode::DatabaseClosed, closedText());
    return *reader_;
}

void JetDatabase::refuse(const std::string& action) const { fail(ErrorCode::ReadOnly, readOnlyText(action)); }

void JetDatabase::doRefreshTables()
{
    tables_.reset();
    fields_.clear();
    indexes_.clear();
}

std::optional<std::string> JetDatabase::doFindTable(const std::string& name)
{
    const std::vector<TableInfo> list = doTables();
    for (const auto& t : list)
        if (t.name == name) return t.name;
    for (const auto& t : list)
        if (sameName(t.name, name)) return t.name;
    return std::nullopt;
}

std::vector<TableInfo> JetDatabase::doTables()
{
    if (!tables_) {
        wire::Writer w;
        w.u8(static_cast<std::uint8_t>(wire::Op::Tables));
        std::string body = reader().call(w);
        wire::Reader r(body);
        std::vector<TableInfo> list;
        std::uint32_t n = r.count(5);
        for (std::uint32_t i = 0; i < n; ++i) {
            TableInfo t;
            t.name = r.str();
            t.system = r.u8() != 0;
            list.push_back(std::move(t));
        }
        tables_ = std::move(list);
    }
    return *tables_;
}

void JetDatabase::doCreateTable(const std::string& table, const std::vector<FieldDef>&)
{
    refuse("create the table " + quote(table));
}

void JetDatabase::doDeleteTable(const std::string& table) { refuse("delete the table " + quote(table)); }

std::vector<FieldDef> JetDatabase::doFields(const std::string& table)
{
    auto key = upperAscii(table);
    if (auto it = fields_.find(key); it != fields_.end()) return it->second;
    wire::Writer w;
    w.u8(static_cast<std::uint8_t>(wire::Op::Fields));
    w.str(table);
    return fields_[key] = fieldList(reader().call(w));
}

std::vector<IndexDef> JetDatabase::doIndexes(const std::string& table)
{
    auto key = upperAscii(table);
    if (auto it = indexes_.find(key); it != indexes_.end()) return it->second;
    wire::Writer w;
    w.u8(static_cast<std::uint8_t>(wire::Op::Indexes));
    w.str(table);
    std::string body = reader().call(w);
    wire::Reader r(body);
    std::vector<IndexDef> list;
    std::uint32_t n = r.count(10);
    for (std::uint32_t i = 0; i < n; ++i) list.push_back(r.index());
    return indexes_[key] = std::move(list);
}

void JetDatabase::doRefreshFields(const std::string& table) { fields_.erase(upperAscii(table)); }
void JetDatabase::doRefreshIndexes(const std::string& table) { indexes_.erase(upperAscii(table)); }

void JetDatabase::doAddField(const std::string& table, const FieldDef& field)
{
    refuse("add the field " + quote(field.name) + " to the table " + quote(table));
}

void JetDatabase::doAddIndex(const std::string& table, const IndexDef& index)
{
    refuse("add the index " + quote(index.name) + " to the table " + quote(table));
}

void JetDatabase::doDeleteIndex(const std::string& table, const IndexDef& index)
{
    refuse("delete the index " + quote(index.name) + " of the table " + quote(table));
}

std::unique_ptr<RowSet> JetDatabase::doOpenRows(const std::string& table)
{
    reader();
    return JetRowSet::open(reader_, table);
}

std::vector<FieldDef> JetDatabase::doValueFields(const std::string& table, const std::string& field)
{
    wire::Writer w;
    w.u8(static_cast<std::uint8_t>(wire::Op::ValueFields));
    w.str(table);
    w.str(field);
    return fieldList(reader().call(w));
}

std::unique_ptr<RowSet> JetDatabase::doOpenValues(const std::string& table, const std::string& field)
{
    reader();
    return JetRowSet::openValues(reader_, table, field);
}

} // namespace orvane::engine::jet
