// Complex fields of .accdb files and the indexes of tables written by Access
// 2007 and later. The sample files' only complex field is the attachment
// "Data" of MSysResources (where Access keeps the Office theme of a file).
// In longtext.accdb its one row, as mdb-export prints it and the hidden table
// behind it, is Id 1, "Office Theme", with one attachment "Office Theme.thmx";
// in test2V2010.accdb the table has no row. The attached file is the Office
// theme, a zip archive of 3330 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/value_text.h"
#include "jet_test_support.h"

using namespace orvane::engine;
using namespace jettest;

namespace {

const FieldDef* fieldNamed(const std::vector<FieldDef>& fields, const std::string& name)
{
    for (const auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

std::unique_ptr<Database> openSample(Engine& engine, const char* name)
{
    std::string file = fixture(name);
    if (file.empty()) {
        ADD_FAILURE() << "a sample file is missing from tests/data/access";
        return nullptr;
    }
    return engine.open(file);
}

// A copy of longtext.accdb in `dir` with some of its bytes changed.
struct Patch {
    std::size_t at;
    std::uint8_t from, to;
};

std::string patchedCopy(TempDir& dir, const std::vector<Patch>& patches)
{
    std::ifstream in(fixture("longtext.accdb"), std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const Patch& p : patches) {
        EXPECT_GT(bytes.size(), p.at);
        if (bytes.size() <= p.at) continue;
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[p.at]), p.from) << "the sample file changed";
        bytes[p.at] = static_cast<char>(p.to);
    }
    std::string path = dir.file("patched.accdb");
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The MSysComplexColumns row: its ComplexTypeObjectID (39,
// MSysComplexType_Attachment) and FlatTableID (69, the attachment rows)
// sit at `rowAt` and `rowAt + 4`.
constexpr std::size_t rowAt = 307169;
// MSysResources made a user table "UserResources": its MSysObjects row
// holds the Flags 0x4000A (0x2: a system object) at 70464 and then the name
// in UTF-16, whose first four letters become "User".
const std::vector<Patch> userTable = {
    {70464, 0x0A, 0x08}, {70468, 'M', 'U'}, {70470, 'S', 's'}, {70472, 'y', 'e'}, {70474, 's', 'r'}};

} // namespace

TEST(JetComplex, AttachmentsShowTheirKindAndReadAsTheirFileNames)
{
    for (const char* name : {"test2V2010.accdb", "longtext.accdb"}) {
        SCOPED_TRACE(name);
        Engine engine;
        auto db = openSample(engine, name);
        ASSERT_TRUE(db);
        auto fields = db->fields("MSysResources");
        const FieldDef* data = fieldNamed(fields, "Data");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->type, type::Memo);
        EXPECT_EQ(data->attributes & (attr::Attachment | attr::MultiValued), attr::Attachment);
        EXPECT_EQ(type::shownName(data->type, data->attributes), "Attachment");

        auto rows = db->openRows("MSysResources");
        if (std::string(name) == "test2V2010.accdb") {
            EXPECT_TRUE(rows->atEnd());
            continue;
        }
        ASSERT_FALSE(rows->atEnd());
        const auto at = static_cast<int>(data - fields.data());
        EXPECT_EQ(toText(rows->value(at)), "Office Theme.thmx");
        EXPECT_EQ(toText(rows->value(static_cast<int>(fieldNamed(fields, "Name") - fields.data()))), "Office Theme");
        rows->moveLast();
        EXPECT_EQ(toText(rows->value(at)), "Office Theme.thmx");
        rows->moveNext();
        EXPECT_TRUE(rows->atEnd());
    }
}

// Their descriptors leave the row's column number 0 in every column, so the
// keys name columns by column number: both indexes, unique and required
// (flags 0x89), read with their fields.
TEST(JetComplex, IndexesOfAccess2007TablesNameTheirColumns)
{
    for (const char* name : {"test2V2010.accdb", "longtext.accdb"}) {
        SCOPED_TRACE(name);
        Engine engine;
        auto db = openSample(engine, name);
        ASSERT_TRUE(db);
        std::vector<std::string> got;
        for (const IndexDef& i : db->indexes("MSysResources")) {
            EXPECT_FALSE(i.unreadable) << i.name;
            EXPECT_TRUE(i.unique) << i.name;
            got.push_back((i.primary ? "primary " : "") + i.fieldText());
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<std::string>{"+Data", "primary +Id"}));
    }
}

// Indexes with the ignore-nulls option (0x02: the three of
// MSysRelationships), the required option alone (0x08: MSysACEs' ObjectId)
// and unique ones that are not primary (MSP_PROJECTS) read with their
// fields in files of each engine. No sample has either option on an index
// of a user table other than its primary key.
TEST(JetComplex, IndexOptionsDoNotHideTheirFields)
{
    struct Case {
        const char* file;
        const char* table;
        std::vector<std::string> indexes;
    };
    const std::vector<std::string> relationships{"+szObject", "+szReferencedObject", "+szRelationship"};
    const std::vector<std::string> projects{"+PROJ_ID unique", "+PROJ_NAME unique"};
    const Case cases[] = {
        {"testV1997.mdb", "MSysRelationships", relationships}, {"test2V2000.mdb", "MSysRelationships", relationships},
        {"test2V2010.accdb", "MSysRelationships", relationships}, {"testV1997.mdb", "MSysACEs", {"+ObjectId"}},
        {"test2V2010.accdb", "MSysACEs", {"+ObjectId"}},          {"test2V2000.mdb", "MSP_PROJECTS", projects},
        {"test2V2010.accdb", "MSP_PROJECTS", projects},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table);
        Engine engine;
        auto db = openSample(engine, c.file);
        ASSERT_TRUE(db);
        std::vector<std::string> got;
        for (const IndexDef& i : db->indexes(c.table)) got.push_back(i.fieldText() + (i.unique ? " unique" : ""));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.indexes);
    }
}

// A complex field whose rows are not where its link says still lets its
// table open: another kind with no column of its values reads as null, a
// link to no table leaves the field the id its row holds.
TEST(JetComplex, ABrokenLinkLeavesTheTableReadable)
{
    ASSERT_FALSE(fixture("longtext.accdb").empty()) << "a sample file is missing from tests/data/access";
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t from, to;
        std::string shown;
        std::string value;
    };
    const Case cases[] = {
        {"the kind is MSysComplexType_Text (37)", rowAt, 39, 37, "Multi-valued", ""},
        {"the flat table's id names no table", rowAt + 4, 69, 0x7f, "Long Integer", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Engine engine;
        auto db = engine.open(patchedCopy(dir, {{c.at, c.from, c.to}}));
        auto fields = db->fields("MSysResources");
        const FieldDef* data = fieldNamed(fields, "Data");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(type::shownName(data->type, data->attributes), c.shown);
        auto rows = db->openRows("MSysResources");
        ASSERT_FALSE(rows->atEnd());
        EXPECT_EQ(toText(rows->value(static_cast<int>(data - fields.data()))), c.value);
        EXPECT_EQ(toText(rows->value(static_cast<int>(fieldNamed(fields, "Name") - fields.data()))), "Office Theme");
    }
}

namespace {

std::string bytesText(const Value& v)
{
    if (v.kind() != Value::Kind::Bytes) return "not bytes";
    return std::string(v.asBytes().begin(), v.asBytes().end());
}

// A zip archive whole: its first entry's signature at the start, the end of
// its central directory (no comment) 22 bytes before its end.
void expectTheTheme(const std::string& file)
{
    ASSERT_EQ(file.size(), 3330u);
    EXPECT_EQ(file.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(file.substr(file.size() - 22, 4), "PK\x05\x06");
}

} // namespace

// The values of the attachment field, one record a file: the key of its
// record, the file's name, type and its own bytes (unpacked).
TEST(JetComplex, AttachmentValuesAreTheFilesThemselves)
{
    Engine engine;
    auto db = openSample(engine, "longtext.accdb");
    ASSERT_TRUE(db);
    std::vector<std::string> names;
    for (const auto& f : db->valueFields("MSysResources", "data")) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Record", "FileName", "FileType", "FileData"}));

    auto parent = db->openRows("MSysResources");
    ASSERT_TRUE(parent->hasCurrent());
    auto values = db->openValues("MSysResources", "Data");
    ASSERT_TRUE(values->hasCurrent());
    EXPECT_TRUE(values->readOnly());
    EXPECT_EQ(toText(values->value(0)), parent->bookmark());
    EXPECT_EQ(toText(values->value(1)), "Office Theme.thmx");
    EXPECT_EQ(toText(values->value(2)), "thmx");
    expectTheTheme(bytesText(values->value(3)));
    values->moveNext();
    EXPECT_TRUE(values->atEnd());

    auto none = openSample(engine, "test2V2010.accdb");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->openValues("MSysResources", "Data")->atEnd());

    struct Refused {
        const char* table;
        const char* field;
        ErrorCode code;
    };
    for (const Refused& r : {Refused{"MSysResources", "Name", ErrorCode::NotSupported},
                             Refused{"MSysResources", "NoSuchField", ErrorCode::FieldNotFound},
                             Refused{"NoSuchTable", "Data", ErrorCode::TableNotFound}}) {
        SCOPED_TRACE(r.field);
        try {
            db->openValues(r.table, r.field);
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), r.code) << e.text();
        }
    }
}

// Compact keeps the field's summary, numbers the records in a field
// "RecordID" and puts the files into a table of their own linked by it, as
// the sqlite3 shell reads the copy.
TEST(JetComplex, CompactCopiesAttachmentsIntoATableOfTheirOwn)
{
    ASSERT_FALSE(fixture("longtext.accdb").empty()) << "a sample file is missing from tests/data/access";
    TempDir dir;
    std::string source = patchedCopy(dir, userTable), target = dir.file("copy.db");
    Engine engine;
    engine.compact(source, target);
    EXPECT_TRUE(engine.compactWarnings().empty());
    EXPECT_EQ(run({"sqlite3", target, "PRAGMA integrity_check;"}), "ok\n");
    EXPECT_EQ(run({"sqlite3", target,
                   "SELECT p.Id, p.Name, p.Data, c.FileName, c.FileType, length(c.FileData), hex(substr(c.FileData, 1, 4)) "
                   "FROM UserResources p JOIN UserResources_Data c ON c.RecordID = p.RecordID;"}),
              "1|Office Theme|Office Theme.thmx|Office Theme.thmx|thmx|3330|504B0304\n");

    auto copy = engine.open(target);
    auto rows = copy->openRows("UserResources_Data");
    ASSERT_TRUE(rows->hasCurrent());
    expectTheTheme(bytesText(rows->value(rows->fieldIndex("FileData"))));
    std::vector<std::string> indexes;
    for (const auto& t : {"UserResources", "UserResources_Data"})
        for (const auto& ix : copy->indexes(t)) indexes.push_back(std::string(t) + " " + ix.fieldText() + (ix.unique ? " unique" : ""));
    std::sort(indexes.begin(), indexes.end());
    // Access's own index on the field's ids is left out: RecordID's stands in for it.
    EXPECT_EQ(indexes, (std::vector<std::string>{"UserResources +Id unique", "UserResources +RecordID unique",
                                                 "UserResources_Data +RecordID"}));
}

// Values that cannot be read (another kind, whose table has no field
// "value") leave the field's summary in the copy, with a warning.
TEST(JetComplex, CompactWarnsOfValuesItCannotRead)
{
    ASSERT_FALSE(fixture("longtext.accdb").empty()) << "a sample file is missing from tests/data/access";
    TempDir dir;
    std::vector<Patch> patches = userTable;
    patches.push_back({rowAt, 39, 37});
    std::string source = patchedCopy(dir, patches), target = dir.file("copy.db");
    Engine engine;
    engine.compact(source, target);
    ASSERT_EQ(engine.compactWarnings().size(), 1u);
    EXPECT_NE(engine.compactWarnings()[0].find("'Data' of the table 'UserResources' cannot be read"), std::string::npos)
        << engine.compactWarnings()[0];
    EXPECT_EQ(run({"sqlite3", target, "SELECT Id, Name FROM UserResources; SELECT count(*) FROM sqlite_master WHERE name = 'UserResources_Data';"}),
              "1|Office Theme\n0\n");
}
