// Keyed tables: records kept in key order across splitting and emptied
// blocks, the .PX written for the blocks as they are (read back by pxlib),
// duplicates refused with nothing changed, and a table made keyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "engine/error.h"
#include "engine/paradox/px_primary_index.h"
#include "paradox_test_support.h"
#include "pxlib_judge.h"

namespace paradox_test {
namespace {

std::vector<std::int64_t> keysInOrder(RowSet& rows)
{
    std::vector<std::int64_t> out;
    rows.forEachRecord([&](const Record& r) {
        const Value& v = r.values[0];
        out.push_back(v.kind() == Value::Kind::Double ? static_cast<std::int64_t>(v.asDouble()) : v.asInteger());
        return true;
    });
    return out;
}

// A 3.5 table keyed on its first field (a Short), made through the catalogue.
Opened keyedTable(const TempDir& d)
{
    auto o = openDir(d.name(), "[Paradox]\nSyncWrites=0\n");
    o.db->createTable("K", {{"Id", type::Integer, 2, 0}, {"Name", type::Text, 40, 0}});
    IndexDef pk;
    pk.name = "PrimaryKey";
    pk.primary = true;
    pk.unique = true;
    pk.fields = {{"Id", false}};
    o.db->addIndex("K", pk);
    return o;
}

// pxlib reads the records and the .PX; the .PX has one entry per data block
// with its record count, adding up to the table's records.
void expectSoundIndex(const TempDir& d, std::size_t records)
{
    JudgedTable j = judgeTable((d.path() / "K.DB").string(), {}, 437, (d.path() / "K.PX").string());
    ASSERT_TRUE(j.error.empty()) << j.error;
    EXPECT_TRUE(j.indexError.empty()) << j.indexError;
    EXPECT_EQ(j.records.size(), records);
    std::size_t counted = 0;
    std::set<int> blocks;
    for (const auto& e : j.indexEntries)
        if (e[2] == 1) {
            counted += static_cast<std::size_t>(e[1]);
            EXPECT_TRUE(blocks.insert(e[0]).second) << "block " << e[0] << " indexed twice";
        }
    EXPECT_EQ(counted, records);
    // Each leaf entry names a block of the table that holds as many records as it says.
    std::ifstream db(d.path() / "K.DB", std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(db)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 6u);
    auto le16 = [&](std::size_t at) { return at + 1 < bytes.size() ? bytes[at] | bytes[at + 1] << 8 : -1; };
    const int recordSize = le16(0), headerSize = le16(2), blockSize = bytes[5] * 1024;
    for (const auto& e : j.indexEntries) {
        if (e[2] != 1) continue;
        const std::size_t at = static_cast<std::size_t>(headerSize) + static_cast<std::size_t>(e[0] - 1) * blockSize;
        EXPECT_EQ(le16(at + 4) / recordSize + 1, e[1]) << "block " << e[0];
    }
    // Orvane's own reading of the index agrees: first keys in order.
    auto entries = paradox::readPrimaryIndex((d.path() / "K.PX").string());
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& a, const auto& b) { return a.key < b.key; }));
}

TEST(ParadoxKeyed, RecordsStayInKeyOrderAsBlocksSplitAndEmpty)
{
    TempDir d;
    auto o = keyedTable(d);
    auto idx = o.db->indexes("K");
    ASSERT_EQ(idx.size(), 1u);
    EXPECT_TRUE(idx[0].primary);
    auto rows = o.db->openRows("K");
    ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
    // 1,500 keys out of order: 2 KiB blocks of 48 records split many times.
    std::vector<int> keys(1500);
    for (int i = 0; i < 1500; ++i) keys[static_cast<std::size_t>(i)] = i * 7 - 5000;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(17));
    for (int k : keys) {
        rows->addNew();
        rows->setValue(0, Value::integer(k));
        rows->setValue(1, Value::text("n" + std::to_string(k)));
        rows->update();
        ASSERT_EQ(rows->value(0).asInteger(), k);  // the new record is current
    }
    auto order = keysInOrder(*rows);
    ASSERT_EQ(order.size(), 1500u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    expectSoundIndex(d, 1500);

    // Moving backwards gives the same order; a bookmark finds its record.
    rows->moveLast();
    EXPECT_EQ(rows->value(0).asInteger(), 1499 * 7 - 5000);
    // Delete every record of a stretch of keys, so that whole blocks empty.
    int deleted = 0;
    for (rows->moveFirst(); !rows->atEnd(); rows->moveNext()) {
        const auto k = rows->value(0).asInteger();
        if (k >= 0 && k < 3500) {
            rows->deleteCurrent();
            ++deleted;
        }
    }
    EXPECT_EQ(deleted, 500);
    order = keysInOrder(*rows);
    EXPECT_EQ(order.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    expectSoundIndex(d, 1000);

    // A key changed by an update moves its record into its new place.
    rows->moveFirst();
    const auto first = rows->value(0).asInteger();
    rows->edit();
    rows->setValue(0, Value::integer(30000));
    rows->update();
    EXPECT_EQ(rows->value(0).asInteger(), 30000);
    order = keysInOrder(*rows);
    EXPECT_EQ(order.back(), 30000);
    EXPECT_NE(order.front(), first);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    expectSoundIndex(d, 1000);
}

TEST(ParadoxKeyed, LargeTablesHaveATwoLevelIndexThatPxlibReads)
{
    TempDir d;
    auto o = openDir(d.name(), "[Paradox]\nSyncWrites=0\n");
    o.db->createTable("K", {{"Id", type::Double, 8, 0}, {"Name", type::Text, 200, 0}});
    auto rows = o.db->openRows("K");
    for (int k = 0; k < 20000; ++k) {  // 9 records a block: 2,223 blocks, more than one index block holds
        rows->addNew();
        rows->setValue(0, Value::real(k * 2));
        rows->update();
    }
    rows.reset();
    o.db->addIndex("K", IndexDef{"PrimaryKey", {{"Id", false}}, true, true});
    expectSoundIndex(d, 20000);
    rows = o.db->openRows("K");
    std::mt19937 rng(9);
    for (int i = 0; i < 300; ++i) {  // keys between keys: blocks split all over the index
        rows->addNew();
        rows->setValue(0, Value::real(static_cast<double>(rng() % 20000) * 2 + 1));
        try {
            rows->update();
        } catch (const Error&) {
            rows->cancelUpdate();  // a key drawn twice
        }
    }
    std::size_t n = 0;
    rows->forEachRecord([&](const Record&) { return ++n, true; });
    expectSoundIndex(d, n);
    auto order = keysInOrder(*rows);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(ParadoxKeyed, BookmarksSurviveOtherRecordsMoves)
{
    TempDir d;
    auto o = keyedTable(d);
    auto rows = o.db->openRows("K");
    rows->addNew();
    rows->setValue(0, Value::integer(30000));
    rows->setValue(1, Value::text("kept"));
    rows->update();
    const std::string mark = rows->bookmark();
    for (int k = 0; k < 300; ++k) {  // records before it: its block splits, it moves
        rows->addNew();
        rows->setValue(0, Value::integer(k));
        rows->update();
    }
    rows->setBookmark(mark);
    EXPECT_EQ(rows->value(1).asText(), "kept");
    rows->moveFirst();
    rows->deleteCurrent();
    EXPECT_EQ(errorOf([&] { rows->value(0); }), static_cast<int>(ErrorCode::RecordDeleted));
    rows->moveNext();  // from the deleted record's place
    EXPECT_EQ(rows->value(0).asInteger(), 1);
    EXPECT_EQ(errorOf([&] { rows->setBookmark("k12"); }), static_cast<int>(ErrorCode::InvalidBookmark));
}

TEST(ParadoxKeyed, DuplicateKeysAreRefusedAndNothingChanges)
{
    TempDir d;
    auto o = keyedTable(d);
    auto rows = o.db->openRows("K");
    for (int k : {5, 1, 9}) {
        rows->addNew();
        rows->setValue(0, Value::integer(k));
        rows->update();
    }
    const auto dbBefore = readBytes(d.path() / "K.DB");
    const auto pxBefore = readBytes(d.path() / "K.PX");
    rows->addNew();
    rows->setValue(0, Value::integer(9));
    EXPECT_EQ(errorOf([&] { rows->update(); }), static_cast<int>(ErrorCode::DuplicateValue));
    rows->cancelUpdate();
    rows->moveFirst();
    rows->edit();
    rows->setValue(0, Value::integer(5));  // the key of another record
    EXPECT_EQ(errorOf([&] { rows->update(); }), static_cast<int>(ErrorCode::DuplicateValue));
    rows->cancelUpdate();
    EXPECT_EQ(readBytes(d.path() / "K.DB"), dbBefore);
    EXPECT_EQ(readBytes(d.path() / "K.PX"), pxBefore);
    EXPECT_EQ(keysInOrder(*rows), (std::vector<std::int64_t>{1, 5, 9}));
}

// A field added to a keyed table: the table is written again in key order
// (wider records, so the blocks change), the .PX with it, and the writes
// after it find their blocks through the new .PX.
TEST(ParadoxKeyed, AFieldAddedToAKeyedTableKeepsItsOrderAndIndex)
{
    TempDir d;
    auto o = keyedTable(d);
    auto rows = o.db->openRows("K");
    std::mt19937 rng(4);
    std::set<int> keys;
    while (keys.size() < 2000) {
        const int k = static_cast<int>(rng() % 30000);
        if (!keys.insert(k).second) continue;
        rows->addNew();
        rows->setValue(0, Value::integer(k));
        rows->setValue(1, Value::text("n" + std::to_string(k)));
        rows->update();
    }
    rows.reset();
    o.db->addField("K", FieldDef{"Note", type::Text, 120, 0});
    expectSoundIndex(d, keys.size());
    rows = o.db->openRows("K");
    EXPECT_EQ(rows->readOnlyReason(), "");
    int middle = 15000;
    while (keys.count(middle)) ++middle;
    const std::set<int> added{-5, middle, 30001};  // before, between and after the stored keys
    for (int k : added) {
        keys.insert(k);
        rows->addNew();
        rows->setValue(0, Value::integer(k));
        rows->setValue(2, Value::text("added"));
        rows->update();
    }
    auto order = keysInOrder(*rows);
    EXPECT_EQ(order, std::vector<std::int64_t>(keys.begin(), keys.end()));
    rows->forEachRecord([&](const Record& r) {
        const int k = static_cast<int>(r.values[0].asInteger());
        if (added.count(k)) {
            EXPECT_EQ(r.values[2].asText(), "added");
        } else {
            EXPECT_EQ(r.values[1].asText(), "n" + std::to_string(k));
            EXPECT_TRUE(r.values[2].isNull()) << k;
        }
        return true;
    });
    expectSoundIndex(d, keys.size());
}

TEST(ParadoxKeyed, APrimaryKeyIsTheLeadingFields)
{
    TempDir d;
    auto o = openDir(d.name());
    o.db->createTable("T", {{"A", type::Integer, 2, 0}, {"B", type::Text, 5, 0}});
    auto rows = o.db->openRows("T");
    for (int k : {3, 1, 2, 1}) {
        rows->addNew();
        rows->setValue(0, Value::integer(k));
        rows->update();
    }
    rows.reset();
    IndexDef pk{"PrimaryKey", {{"B", false}}, true, true};
    EXPECT_EQ(errorOf([&] { o.db->addIndex("T", pk); }), static_cast<int>(ErrorCode::InvalidArgument));
    pk.fields = {{"A", false}};
    // Two records share the key 1: refused, nothing written.
    const auto before = readBytes(d.path() / "T.DB");
    EXPECT_EQ(errorOf([&] { o.db->addIndex("T", pk); }), static_cast<int>(ErrorCode::DuplicateValue));
    EXPECT_EQ(readBytes(d.path() / "T.DB"), before);
    EXPECT_FALSE(fs::exists(d.path() / "T.PX"));
    rows = o.db->openRows("T");
    rows->moveLast();
    rows->deleteCurrent();
    rows.reset();
    o.db->addIndex("T", pk);
    rows = o.db->openRows("T");
    EXPECT_EQ(keysInOrder(*rows), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(errorOf([&] { o.db->addIndex("T", pk); }), static_cast<int>(ErrorCode::IndexExists));
    IndexDef second = pk;
    second.name = "Second";
    EXPECT_EQ(errorOf([&] { o.db->addIndex("T", second); }), static_cast<int>(ErrorCode::PrimaryKeyExists));
    rows.reset();
    o.db->deleteIndex("T", "PrimaryKey");
    EXPECT_FALSE(fs::exists(d.path() / "T.PX"));
    EXPECT_TRUE(o.db->indexes("T").empty());
}

TEST(ParadoxKeyed, SampleKeyedTablesAreWrittenInKeyOrder)
{
    TempDir d;
    copySamples("mtdemo", d.path());  // 3.0: EMPLOYEE keyed on two fields (A2, S)
    auto o = openDir(d.name());
    auto rows = o.db->openRows("EMPLOYEE");
    ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
    rows->addNew();
    rows->setValue(0, Value::text("AB"));
    rows->setValue(1, Value::integer(1));
    rows->update();
    std::vector<std::pair<std::string, std::int64_t>> keys;
    rows->forEachRecord([&](const Record& r) {
        keys.emplace_back(r.values[0].asText(), r.values[1].asInteger());
        return true;
    });
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_NE(std::find(keys.begin(), keys.end(), std::make_pair(std::string("AB"), std::int64_t{1})), keys.end());
    JudgedTable j = judgeTable((d.path() / "EMPLOYEE.DB").string(), {}, 437, (d.path() / "EMPLOYEE.PX").string());
    EXPECT_TRUE(j.indexError.empty()) << j.indexError;
    EXPECT_EQ(j.records.size(), 22u);
    auto entries = paradox::readPrimaryIndex((d.path() / "EMPLOYEE.PX").string());
    std::size_t counted = 0;
    for (const auto& e : entries) counted += e.count;
    EXPECT_EQ(counted, 22u);
}

} // namespace
} // namespace paradox_test
