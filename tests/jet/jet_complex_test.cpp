// Complex fields of .accdb files and the indexes of tables written by Access
// 2007 and later. The sample files' only complex field is the attachment
// "Data" of MSysResources (where Access keeps the Office theme of a file).
// In longtext.accdb its one row, as mdb-export prints it and the hidden table
// behind it, is Id 1, "Office Theme", with one attachment "Office Theme.thmx";
// in test2V2010.accdb the table has no row.
#include <gtest/gtest.h>

#include <algorithm>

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

} // namespace

TEST(JetComplex, AttachmentsShowTheirKindAndReadAsTheirFileNames)
{
    for (const char* name : {"test2V2010.accdb", "longtext.accdb"}) {
        SCOPED_TRACE(name);
        std::string file = fixture(name);
        ASSERT_FALSE(file.empty()) << "a sample file is missing from tests/data/access";
        Engine engine;
        auto db = engine.open(file);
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
// keys name columns by column number: both indexes, unique and with the
// ignore-nulls and required options (flags 0x89), read with their fields.
TEST(JetComplex, IndexesOfAccess2007TablesNameTheirColumns)
{
    for (const char* name : {"test2V2010.accdb", "longtext.accdb"}) {
        SCOPED_TRACE(name);
        std::string file = fixture(name);
        ASSERT_FALSE(file.empty()) << "a sample file is missing from tests/data/access";
        Engine engine;
        auto db = engine.open(file);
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
