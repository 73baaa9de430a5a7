// Complex fields of .accdb files and the indexes of tables written by Access
// 2007 and later. The sample files' only complex field is the attachment
// "Data" of MSysResources (where Access keeps the Office theme of a file).
// In longtext.accdb its one row, as mdb-export prints it and the hidden table
// behind it, is Id 1, "Office Theme", with one attachment "Office Theme.thmx";
// in test2V2010.accdb the table has no row.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/engine.h"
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

// A copy of longtext.accdb in `dir` with one byte of its MSysComplexColumns
// row changed: the row's ComplexTypeObjectID (39, MSysComplexType_Attachment)
// and FlatTableID (69, the attachment rows) sit at `rowAt` and `rowAt + 4`.
constexpr std::size_t rowAt = 307169;

std::string patchedCopy(TempDir& dir, std::size_t at, std::uint8_t from, std::uint8_t to)
{
    std::ifstream in(fixture("longtext.accdb"), std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_GT(bytes.size(), at);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[at]), from) << "the sample file changed";
    bytes[at] = static_cast<char>(to);
    std::string path = dir.file("patched.accdb");
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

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
        auto db = engine.open(patchedCopy(dir, c.at, c.from, c.to));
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
