// The catalogue of a Btrieve database and the refusals of every change.
#include "engine/btrieve/btrieve_database.h"

#include <algorithm>
#include <filesystem>

#include "engine/btrieve/btrieve_rowset.h"
#include "engine/btrieve/code_page.h"
#include "engine/error.h"
#include "engine/names.h"

namespace orvane::engine::btrieve {

std::string readOnlyText(const std::string& path, const std::vector<std::string>& notices)
{
    std::string text = "The Btrieve file " + quote(path) +
                       " opens read-only: Orvane reads Btrieve files but never changes them. Compact it into a new "
                       "Orvane database (File > Compact Database) to get a copy that can be changed.";
    for (const auto& n : notices) text += " The file is damaged: " + n + ".";
    return text;
}

Catalogue readCatalogue(const std::string& path, const CodePage& cp)
{
    Catalogue c;
    if (isDictionaryPath(path)) {
        c.tables = readDictionary(path, cp);
        std::stable_sort(c.tables.begin(), c.tables.end(),
                         [](const DictionaryTable& a, const DictionaryTable& b) { return nameLess(a.name, b.name); });
        return c;
    }
    BtrieveFile file(std::make_unique<FileSource>(path));
    DictionaryTable t;
    t.name = std::filesystem::path(path).stem().string();
    // The file's name as the table's, in a form the engine accepts.
    std::vector<Column> one{Column{}};
    one[0].def.name = t.name.empty() ? "Table" : t.name;
    settleNames(one);
    t.name = one[0].def.name;
    t.location = path;
    t.dataPath = path;
    t.schema = keySchema(file.info());
    t.notices = file.info().notices;
    c.tables.push_back(std::move(t));
    return c;
}

std::unique_ptr<RowSet> openTable(const Catalogue& catalogue, const std::string& name, const CodePage& cp)
{
    for (const auto& t : catalogue.tables) {
        if (!sameName(t.name, name)) continue;
        if (t.dataPath.empty())
            fail(ErrorCode::FileNotFound, "The data file " + quote(t.location) + " of the table " + quote(t.name) +
                                              " is not beside the dictionary.");
        auto file = std::make_unique<BtrieveFile>(std::make_unique<FileSource>(t.dataPath));
        return BtrieveRowSet::open(std::make_shared<BtrieveTable>(std::move(file), t.schema, cp));
    }
    fail(ErrorCode::TableNotFound, "There is no table " + quote(name) + ".");
}

BtrieveDatabase::BtrieveDatabase(std::string path, const CodePage& cp)
    : path_(std::move(path)), cp_(cp), claim_(path_), catalogue_(readCatalogue(path_, cp_))
{
}

BtrieveDatabase::~BtrieveDatabase() { close(); }

const DriverDescription& description()
{
    static constexpr FormatDescription formats[] = {
        {"Btrieve", "btrieve", "Btrieve dictionaries", Location::File,
         "DB is the dictionary file (.ddf), or a data file opened\nwithout its dictionary."},
    };
    static const DriverDescription d{
        .name = "btrieve", .formats = formats, .can = {.compact = Compaction::ByCopy}, .names = {}};
    return d;
}

const DriverDescription& BtrieveDatabase::description() const { return btrieve::description(); }

void BtrieveDatabase::doClose()
{
    claim_.release();
    catalogue_.tables.clear();
}

std::string BtrieveDatabase::closedText() const { return "The database " + quote(path_) + " is closed."; }

std::string BtrieveDatabase::readOnlyText(const std::string& action) const
{
    return "Cannot " + action + ": " + readOnlyReason();
}

std::string BtrieveDatabase::noTableText(const std::string& table) const
{
    return "There is no table " + quote(table) + " in " + quote(path_) + ".";
}

std::string BtrieveDatabase::readOnlyReason() const
{
    std::vector<std::string> notices;
    for (const auto& t : catalogue_.tables) notices.insert(notices.end(), t.notices.begin(), t.notices.end());
    return btrieve::readOnlyText(path_, notices);
}

void BtrieveDatabase::refuse(const std::string& what) const { fail(ErrorCode::ReadOnly, readOnlyText(what)); }

const DictionaryTable& BtrieveDatabase::table(const std::string& name) const
{
    for (const auto& t : catalogue_.tables)
        if (sameName(t.name, name)) return t;
    fail(ErrorCode::TableNotFound, noTableText(name));
}

void BtrieveDatabase::doRefreshTables() { catalogue_ = readCatalogue(path_, cp_); }

std::vector<TableInfo> BtrieveDatabase::doTables()
{
    std::vector<TableInfo> list;
    for (const auto& t : catalogue_.tables) list.push_back({t.name, t.system});
    return list;
}

std::optional<std::string> BtrieveDatabase::doFindTable(const std::string& name)
{
    for (const auto& t : catalogue_.tables)
        if (t.name == name) return t.name;
    for (const auto& t : catalogue_.tables)
        if (sameName(t.name, name)) return t.name;
    return std::nullopt;
}

void BtrieveDatabase::doCreateTable(const std::string& table, const std::vector<FieldDef>&)
{
    refuse("create the table " + quote(table));
}

void BtrieveDatabase::doDeleteTable(const std::string& table) { refuse("delete the table " + quote(table)); }

std::vector<FieldDef> BtrieveDatabase::doFields(const std::string& name) { return table(name).schema.fields(); }

std::vector<IndexDef> BtrieveDatabase::doIndexes(const std::string& name) { return table(name).schema.indexes; }

void BtrieveDatabase::doAddField(const std::string& table, const FieldDef& field)
{
    refuse("add the field " + quote(field.name) + " to the table " + quote(table));
}

void BtrieveDatabase::doAddIndex(const std::string& table, const IndexDef& index)
{
    refuse("add the index " + quote(index.name) + " to the table " + quote(table));
}

void BtrieveDatabase::doDeleteIndex(const std::string& table, const IndexDef& index)
{
    refuse("delete the index " + quote(index.name) + " of the table " + quote(table));
}

std::unique_ptr<RowSet> BtrieveDatabase::doOpenRows(const std::string& name)
{
    Catalogue one;
    one.tables.push_back(table(name));
    return openTable(one, name, cp_);
}

} // namespace orvane::engine::btrieve
