// Every sample table read by Orvane and by pxlib: field names, types and
// every value must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/names.h"
#include "paradox_test_support.h"
#include "pxlib_judge.h"

namespace paradox_test {
namespace {

// The .DB files the manifest lists (a file listed and missing fails).
std::vector<fs::path> sampleTables()
{
    std::ifstream in(sampleDir() / "MANIFEST.tsv");
    std::vector<fs::path> out;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::string file = line.substr(0, line.find('\t'));
        if (file.size() > 3 && sameName(file.substr(file.size() - 3), ".db")) out.push_back(sampleDir() / file);
    }
    return out;
}

// The engine type each Paradox type byte reads as.
int expectedType(int paradoxType)
{
    switch (paradoxType) {
    case 0x01: return type::Text;
    case 0x03: return type::Integer;
    case 0x04: case 0x16: return type::Long;
    case 0x05: return type::Currency;
    case 0x06: case 0x17: return type::Double;
    case 0x09: return type::Boolean;
    case 0x02: case 0x14: case 0x15: return type::DateTime;
    case 0x0C: return type::Memo;
    default: return type::Binary;
    }
}

bool isBlob(int paradoxType) { return paradoxType >= 0x0C && paradoxType <= 0x10; }

std::string blobFileOf(const fs::path& db)
{
    for (const auto& e : fs::directory_iterator(db.parent_path()))
        if (sameName(e.path().stem().string(), db.stem().string()) && sameName(e.path().extension().string(), ".mb"))
            return e.path().string();
    return {};
}

TEST(ParadoxFixtures, EveryTableReadsAsPxlibReadsIt)
{
    auto tables = sampleTables();
    ASSERT_GE(tables.size(), 50u);
    int judged = 0;
    for (const auto& db : tables) {
        SCOPED_TRACE(db.string());
        ASSERT_TRUE(fs::exists(db));
        auto o = openDir(db.parent_path().string() + "/", {}, true);
        const std::string table = db.stem().string();
        auto rows = o.db->openRows(table);
        JudgedTable j = judgeTable(db.string(), blobFileOf(db), 437);
        ASSERT_EQ(rows->fields().size(), j.fields.size());
        for (std::size_t i = 0; i < j.fields.size(); ++i) {
            EXPECT_EQ(rows->fields()[i].name, j.fields[i].name);
            EXPECT_EQ(rows->fields()[i].type, expectedType(j.fields[i].type)) << j.fields[i].name;
            if (j.fields[i].type == 0x01) {
                EXPECT_EQ(rows->fields()[i].size, j.fields[i].size);
            }
        }
        if (!j.error.empty()) {
            ADD_FAILURE() << "pxlib: " << j.error;
            continue;
        }
        std::vector<std::vector<std::string>> mine;
        rows->forEachRecord([&](const Record& r) {
            std::vector<std::string> line;
            for (std::size_t i = 0; i < r.values.size(); ++i) line.push_back(canonical(r.values[i], j.fields[i].type));
            mine.push_back(std::move(line));
            return true;
        });
        // pxlib reads blocks in file order, Orvane in their linked order.
        auto theirs = j.records;
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        ASSERT_EQ(mine.size(), theirs.size());
        for (std::size_t r = 0; r < mine.size(); ++r)
            for (std::size_t i = 0; i < mine[r].size(); ++i) {
                if (j.blobsUnjudged && isBlob(j.fields[i].type)) continue;
                EXPECT_EQ(mine[r][i], theirs[r][i]) << "record " << r << " field " << j.fields[i].name;
            }
        if (j.blobsUnjudged) std::cout << "pxlib failed on the blob file of " << db << "; its blob values are not judged\n";
        ++judged;
    }
    EXPECT_EQ(judged, static_cast<int>(tables.size()));
}

} // namespace
} // namespace paradox_test
