// Secondary indexes of keyed tables: added on one field, kept current by
// appends, updates and deletes, written again by add field, deleted; pxlib
// reads each .Xnn back as the table it is (and its .Ynn as that table's
// primary index), and every entry names the data block of its record.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "engine/error.h"
#include "paradox_test_support.h"
#include "pxlib_judge.h"

namespace paradox_test {
namespace {

// Table K keyed on Id (a Short), with a City to index and an Amount.
Opened cityTable(const TempDir& d)
{
    auto o = openDir(d.name(), "[Paradox]\nSyncWrites=0\n");
    o.db->createTable("K", {{"Id", type::Integer, 2, 0}, {"City", type::Text, 20, 0}, {"Amount", type::Double, 8, 0}});
    o.db->addIndex("K", IndexDef{"PrimaryKey", {{"Id", false}}, true, true});
    return o;
}

IndexDef onField(const std::string& field) { return IndexDef{field, {{field, false}}, false, false}; }

std::vector<std::uint8_t> fileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The Ids (first field, a Short) of the records of data block `block` of a table file.
std::vector<int> idsInBlock(const std::vector<std::uint8_t>& db, int block)
{
    auto le16 = [&](std::size_t at) { return db[at] | db[at + 1] << 8; };
    const int recordSize = le16(0), headerSize = le16(2), blockSize = db[5] * 1024;
    const std::size_t at = static_cast<std::size_t>(headerSize) + static_cast<std::size_t>(block - 1) * blockSize;
    if (at + 6 > db.size()) return {};
    const int records = static_cast<std::int16_t>(le16(at + 4)) / recordSize + 1;
    std::vector<int> ids;
    for (int i = 0; i < records; ++i) {
        const std::size_t r = at + 6 + static_cast<std::size_t>(i) * recordSize;
        ids.push_back(static_cast<std::int16_t>((db[r] << 8 | db[r + 1]) ^ 0x8000));
    }
    return ids;
}

// pxlib reads K.X02 (the index on City): its fields, one entry per record of
// the table ordered by City then Id, each naming the block that holds its
// record; and K.Y02, given to pxlib as the primary index of K.X02, counts
// every entry once.
void expectCityIndex(const TempDir& d, const std::map<int, std::string>& records)
{
    // pxlib takes a primary index only for a keyed table and from a .PX: the
    // copies it reads are marked as those, the files are laid out as them.
    auto x = fileBytes(d.path() / "K.X02");
    auto y = fileBytes(d.path() / "K.Y02");
    ASSERT_GT(x.size(), 4u);
    ASSERT_GT(y.size(), 4u);
    EXPECT_EQ(x[4], 5) << "a maintained .Xnn file";
    EXPECT_EQ(y[4], 4) << "a .Ynn file";
    x[4] = 0;
    y[4] = 1;
    TempDir copies;
    writeBytes(copies.path() / "X.DB", x);
    writeBytes(copies.path() / "X.PX", y);
    JudgedTable j = judgeTable((copies.path() / "X.DB").string(), {}, 437, (copies.path() / "X.PX").string());
    ASSERT_TRUE(j.error.empty()) << j.error;
    ASSERT_TRUE(j.indexError.empty()) << j.indexError;
    ASSERT_EQ(j.fields.size(), 3u);
    EXPECT_EQ(j.fields[0].name, "City");
    EXPECT_EQ(j.fields[1].name, "Id");
    EXPECT_EQ(j.fields[2].name, "Blk Num");

    std::vector<std::pair<std::string, int>> want;
    for (const auto& [id, city] : records) want.emplace_back(city, id);
    std::sort(want.begin(), want.end());
    ASSERT_EQ(j.records.size(), want.size());
    const auto db = fileBytes(d.path() / "K.DB");
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto& r = j.records[i];
        EXPECT_EQ(r[0], want[i].first.empty() ? "NULL" : want[i].first) << "entry " << i;  // blanks first
        EXPECT_EQ(r[1], std::to_string(want[i].second)) << "entry " << i;
        const auto ids = idsInBlock(db, std::stoi(r[2]));
        EXPECT_NE(std::find(ids.begin(), ids.end(), want[i].second), ids.end())
            << "entry " << i << " names block " << r[2] << ", which does not hold record " << want[i].second;
    }
    long counted = 0;
    for (const auto& e : j.indexEntries)
        if (e[2] == 1) counted += e[1];
    EXPECT_EQ(counted, static_cast<long>(want.size()));
}

void setCity(RowSet& rows, int id, const std::string& city, double amount)
{
    rows.setValue(0, Value::integer(id));
    rows.setValue(1, Value::text(city));
    rows.setValue(2, Value::real(amount));
}

// Moves to the record with `id` (the table is small enough to walk).
bool seek(RowSet& rows, int id)
{
    for (rows.moveFirst(); !rows.atEnd(); rows.moveNext())
        if (rows.value(0).asInteger() == id) return true;
    return false;
}

} // namespace

TEST(ParadoxSecondaryIndex, KeptCurrentByAppendsUpdatesAndDeletes)
{
    TempDir d;
    auto o = cityTable(d);
    const char* cities[] = {"Oslo", "Lima", "Bern", "Quito", "Apia", "Riga", ""};
    std::map<int, std::string> records;
    {
        auto rows = o.db->openRows("K");
        // Before the index: it is written for the records already there.
        for (int id = 1; id <= 40; ++id) {
            rows->addNew();
            setCity(*rows, id * 3, cities[id % 7], id);
            rows->update();
            records[id * 3] = cities[id % 7];
        }
    }
    o.db->addIndex("K", onField("City"));
    bool listed = false;
    for (const auto& i : o.db->indexes("K"))
        if (!i.primary && i.name == "City" && i.fields.size() == 1 && i.fields[0].name == "City") listed = true;
    EXPECT_TRUE(listed);
    expectCityIndex(d, records);

    auto rows = o.db->openRows("K");
    EXPECT_EQ(rows->readOnlyReason(), "");
    // Appends out of key order, enough to split blocks (so records change blocks).
    std::mt19937 random(7);
    std::vector<int> ids;
    for (int id = 1; id <= 800; ++id)
        if (!records.count(id)) ids.push_back(id);
    std::shuffle(ids.begin(), ids.end(), random);
    for (int id : ids) {
        rows->addNew();
        setCity(*rows, id, cities[id % 7], id);
        rows->update();
        records[id] = cities[id % 7];
    }
    expectCityIndex(d, records);

    // An update of the indexed field, an update that moves the key, deletes.
    ASSERT_TRUE(seek(*rows, 500));
    rows->edit();
    rows->setValue(1, Value::text("Zagreb"));
    rows->update();
    records[500] = "Zagreb";
    ASSERT_TRUE(seek(*rows, 501));
    rows->edit();
    rows->setValue(0, Value::integer(2000));
    rows->update();
    records[2000] = records[501];
    records.erase(501);
    for (int id = 100; id < 250; ++id) {
        ASSERT_TRUE(seek(*rows, id));
        rows->deleteCurrent();
        records.erase(id);
    }
    expectCityIndex(d, records);
}

TEST(ParadoxSecondaryIndex, AddFieldRewritesItAndDeleteIndexRemovesIt)
{
    TempDir d;
    auto o = cityTable(d);
    std::map<int, std::string> records;
    {
        auto rows = o.db->openRows("K");
        for (int id = 600; id > 0; --id) {
            rows->addNew();
            setCity(*rows, id, "C" + std::to_string(id % 13), id);
            rows->update();
            records[id] = "C" + std::to_string(id % 13);
        }
    }
    o.db->addIndex("K", onField("City"));
    o.db->addField("K", FieldDef{"Note", type::Text, 30, 0});  // every record in a new place
    expectCityIndex(d, records);

    o.db->deleteIndex("K", "City");
    EXPECT_FALSE(fs::exists(d.path() / "K.X02"));
    EXPECT_FALSE(fs::exists(d.path() / "K.Y02"));
    EXPECT_EQ(o.db->indexes("K").size(), 1u);
    auto rows = o.db->openRows("K");
    rows->addNew();
    setCity(*rows, 700, "New", 1);
    rows->update();
    EXPECT_FALSE(fs::exists(d.path() / "K.X02")) << "a deleted index is not written again";
}

TEST(ParadoxSecondaryIndex, AGroupOfAppendsWritesItOnceAtItsEnd)
{
    TempDir d;
    auto o = cityTable(d);
    o.db->addIndex("K", onField("City"));
    std::map<int, std::string> records;
    auto appendSome = [&](RowSet& rows, int from) {
        rows.beginAppends();
        for (int id = from; id < from + 700; ++id) {
            rows.addNew();
            setCity(rows, id, "G" + std::to_string(id % 17), id);
            rows.update();
            records[id] = "G" + std::to_string(id % 17);
        }
    };
    {
        auto rows = o.db->openRows("K");
        appendSome(*rows, 1);
        rows->endAppends();
        expectCityIndex(d, records);
        appendSome(*rows, 2000);  // ended by the row set's end
    }
    expectCityIndex(d, records);
}

TEST(ParadoxSecondaryIndex, AMarkedIndexIsWrittenWholeByTheNextWrite)
{
    // A write cut short between the table and its index: the index lacks the
    // last records and still carries the mark that write set.
    TempDir d;
    auto o = cityTable(d);
    o.db->addIndex("K", onField("City"));
    std::map<int, std::string> records;
    auto rows = o.db->openRows("K");
    auto add = [&](int id) {
        rows->addNew();
        setCity(*rows, id, "M" + std::to_string(id % 5), id);
        rows->update();
        records[id] = "M" + std::to_string(id % 5);
    };
    for (int id = 1; id <= 20; ++id) add(id);
    auto x = readBytes(d.path() / "K.X02");
    const auto y = readBytes(d.path() / "K.Y02");
    for (int id = 21; id <= 30; ++id) add(id);
    x[0x14] = 1;
    writeBytes(d.path() / "K.X02", x);
    writeBytes(d.path() / "K.Y02", y);
    add(31);
    expectCityIndex(d, records);
    EXPECT_EQ(readBytes(d.path() / "K.X02")[0x14], 0) << "the mark is cleared";
}

TEST(ParadoxSecondaryIndex, AddIndexRefusals)
{
    TempDir d;
    auto o = cityTable(d);
    o.db->createTable("U", {{"A", type::Text, 5, 0}, {"B", type::Text, 5, 0}});
    IndexDef two{"Both", {{"City", false}, {"Amount", false}}, false, false};
    IndexDef unique = onField("City");
    unique.unique = true;
    IndexDef descending = onField("City");
    descending.fields[0].descending = true;
    const struct {
        const char* table;
        IndexDef index;
        ErrorCode error;
    } cases[] = {
        {"U", onField("B"), ErrorCode::InvalidArgument},  // no primary key
        {"K", two, ErrorCode::NotSupported},
        {"K", unique, ErrorCode::InvalidArgument},
        {"K", descending, ErrorCode::InvalidArgument},
        {"K", onField("Id"), ErrorCode::InvalidArgument},  // the key itself
        {"K", onField("Nowhere"), ErrorCode::FieldNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.index.name);
        EXPECT_EQ(errorOf([&] { o.db->addIndex(c.table, c.index); }), static_cast<int>(c.error));
    }
    EXPECT_EQ(o.db->indexes("K").size(), 1u);
    o.db->addIndex("K", onField("Amount"));
    EXPECT_EQ(errorOf([&] { o.db->addIndex("K", onField("Amount")); }), static_cast<int>(ErrorCode::IndexExists));
    // The key cannot go while a secondary index needs it.
    EXPECT_EQ(errorOf([&] { o.db->deleteIndex("K", "PrimaryKey"); }), static_cast<int>(ErrorCode::InvalidArgument));
}

TEST(ParadoxSecondaryIndex, OneOrvaneCannotKeepLeavesTheTableReadOnly)
{
    TempDir d;
    {
        auto o = cityTable(d);
        o.db->addIndex("K", onField("City"));
    }
    // The same index under a composite index's name (.XGn): Orvane keeps no composite index.
    fs::rename(d.path() / "K.X02", d.path() / "K.XG0");
    fs::rename(d.path() / "K.Y02", d.path() / "K.YG0");
    auto o = openDir(d.name());
    auto rows = o.db->openRows("K");
    EXPECT_NE(rows->readOnlyReason().find("composite secondary index"), std::string::npos) << rows->readOnlyReason();
    EXPECT_EQ(errorOf([&] {
                  rows->addNew();
                  setCity(*rows, 1, "Oslo", 1);
                  rows->update();
              }),
              static_cast<int>(ErrorCode::ReadOnly));
}

} // namespace paradox_test
