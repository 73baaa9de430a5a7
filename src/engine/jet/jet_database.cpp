// The catalogue of an Access file, asked of the reader process and kept
// until a refresh.
#include "engine/jet/jet_database.h"

#include "engine/error.h"
#include "engine/jet/jet_rowset.h"
#include "engine/jet/reader_client.h"
#include "engine/names.h"

namespace orvane::engine::jet {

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

void JetDatabase::close()
{
    reader_.reset();
    claim_.release();
    tables_.reset();
    fields_.clear();
    indexes_.clear();
}

ReaderClient& JetDatabase::reader()
{
    if (!reader_) fail(ErrorCode::DatabaseClosed, "The database " + quote(path_) + " is closed.");
    return *reader_;
}

void JetDatabase::refuse(const std::string& what) const
{
    fail(ErrorCode::ReadOnly, "Cannot " + what + ": " + readOnlyText(path_));
}

void JetDatabase::refreshTables()
{
    reader();
    tables_.reset();
    fields_.clear();
    indexes_.clear();
}

std::vector<TableInfo> JetDatabase::tables()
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

void JetDatabase::createTable(const std::string& table, const std::vector<FieldDef>&)
{
    reader();
    refuse("create the table " + quote(table));
}

void JetDatabase::deleteTable(const std::string& table)
{
    reader();
    refuse("delete the table " + quote(table));
}

std::vector<FieldDef> JetDatabase::fields(const std::string& table)
{
    auto key = upperAscii(table);
    if (auto it = fields_.find(key); it != fields_.end()) return it->second;
    wire::Writer w;
    w.u8(static_cast<std::uint8_t>(wire::Op::Fields));
    w.str(table);
    std::string body = reader().call(w);
    wire::Reader r(body);
    std::vector<FieldDef> list;
    std::uint32_t n = r.count(16);
    for (std::uint32_t i = 0; i < n; ++i) list.push_back(r.field());
    return fields_[key] = std::move(list);
}

std::vector<IndexDef> JetDatabase::indexes(const std::string& table)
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

void JetDatabase::refreshFields(const std::string& table) { fields_.erase(upperAscii(table)); }
void JetDatabase::refreshIndexes(const std::string& table) { indexes_.erase(upperAscii(table)); }

void JetDatabase::addField(const std::string& table, const FieldDef& field)
{
    reader();
    refuse("add the field " + quote(field.name) + " to the table " + quote(table));
}

void JetDatabase::addIndex(const std::string& table, const IndexDef& index)
{
    reader();
    refuse("add the index " + quote(index.name) + " to the table " + quote(table));
}

void JetDatabase::deleteIndex(const std::string& table, const std::string& index)
{
    reader();
    refuse("delete the index " + quote(index) + " of the table " + quote(table));
}

std::unique_ptr<RowSet> JetDatabase::openRows(const std::string& table)
{
    reader();
    return JetRowSet::open(reader_, table);
}

} // namespace orvane::engine::jet
