// The code page of a table whose header names none: one rule for the
// catalogue (the design window) and the row set (the record window), so
// both decode the same FoxPro file alike, whatever dialect opened it.
#include <gtest/gtest.h>

#include "engine/value.h"
#include "xbase_test_support.h"

using namespace xbase_test;

TEST(XbaseCodePage, FoxProFileWithoutCodePageByteDecodesAlikeEverywhere)
{
    TempDir dir;
    {
        auto made = openDir(dir.name(), "FoxPro 2.5");
        // A memo field makes a FoxPro 2.x file (version 0xF5).
        made.db->createTable("people", {FieldDef{"NOMX", type::Text, 10, 0}, FieldDef{"NOTES", type::Memo, 0, 0}});
    }
    // No code page byte, and a field name with a byte that code pages 437
    // and 1252 read differently (0xE9: 'Θ' and 'é').
    const fs::path dbf = dir.path() / "people.dbf";
    auto bytes = readBytes(dbf);
    ASSERT_EQ(bytes[0], 0xF5);
    bytes[29] = 0;
    bytes[32 + 3] = 0xE9;
    writeBytes(dbf, bytes);

    for (const char* kind : {"dBase III", "dBase IV", "FoxPro 2.0", "FoxPro 2.5"}) {
        SCOPED_TRACE(kind);
        auto opened = openDir(dir.name(), kind);
        const std::string expected = "NOM\xC3\xA9";  // é, by the FoxPro code page 1252
        EXPECT_EQ(opened.db->fields("people").at(0).name, expected);
        EXPECT_EQ(opened.db->openRows("people")->fields().at(0).name, expected);
        EXPECT_NO_THROW(opened.db->indexes("people"));
    }
}
