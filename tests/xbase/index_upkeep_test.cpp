// A table with index files kept current by Orvane: appends (one by one and
// in groups), updates and deletes leave every record's key in every tag
// exactly once, in order, with its record number, as Perl's XBase::Index
// and Orvane's reader both read it; and the tables whose indexes Orvane
// cannot keep current stay read-only, with the reason, and untouched.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>

#include <fcntl.h>

#include "engine/append_group.h"
#include "engine/error.h"
#include "engine/files/file_io.h"
#include "engine/xbase/index/index_file.h"
#include "index_test_support.h"
#include "xbase_test_support.h"

using namespace xbase_test;
using namespace orvane::engine::xbase::index;

namespace {

std::string upper(std::string s)
{
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// An empty .ndx beside the table.
void emptyNdx(const fs::path& dir, const std::string& stem, const std::string& expression, KeyType type, int length,
              bool unique = false)
{
    xbase_test::emptyNdx((dir / (stem + ".ndx")).string(), expression, type, length, unique);
}

void writeText(const fs::path& p, const std::string& s) { writeBytes(p, {s.begin(), s.end()}); }

void setRecord(RowSet& rows, const std::string& name, int qty)
{
    rows.setValue(0, Value::text(name));
    rows.setValue(1, Value::integer(qty));
    rows.update();
}

struct Model {
    std::map<std::uint32_t, std::pair<std::string, int>> records;  // every record, deleted ones too

    std::vector<std::string> byName() const
    {
        std::vector<std::pair<std::string, std::uint32_t>> e;
        for (const auto& [n, r] : records) {
            std::string k = upper(r.first);
            k.resize(10, ' ');
            e.emplace_back(k, n);
        }
        std::sort(e.begin(), e.end());
        std::vector<std::string> out;
        for (const auto& [k, n] : e) out.push_back(k + "|" + std::to_string(n));
        return out;
    }
    std::vector<std::string> byQty() const
    {
        std::vector<std::pair<int, std::uint32_t>> e;
        for (const auto& [n, r] : records) e.emplace_back(r.second, n);
        std::sort(e.begin(), e.end());
        std::vector<std::string> out;
        for (const auto& [k, n] : e) out.push_back(std::to_string(k) + "|" + std::to_string(n));
        return out;
    }
};

} // namespace

TEST(XbaseIndexUpkeep, AppendsUpdatesAndDeletesKeepEveryTagCurrent)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    o.db->createTable("people", {{"NAME", type::Text, 10, 0}, {"QTY", type::Integer, 0, 0}});
    emptyNdx(dir.path(), "byname", "UPPER(NAME)", KeyType::Character, 10);
    emptyNdx(dir.path(), "byqty", "QTY", KeyType::Numeric, 8);
    writeText(dir.path() / "people.inf", "NDX1=BYNAME.NDX\r\nNDX2=BYQTY.NDX\r\n");
    Model model;
    std::mt19937 rng(5);
    const char* names[] = {"smith", "Jones", "brown", "LEE", "o'hara", "Ng"};
    {
        auto rows = o.db->openRows("people");
        ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
        auto add = [&] {
            std::string n = names[rng() % 6];
            int q = static_cast<int>(rng() % 40) - 20;
            rows->addNew();
            setRecord(*rows, n, q);
            model.records[static_cast<std::uint32_t>(model.records.size() + 1)] = {n, q};
        };
        for (int i = 0; i < 60; ++i) add();
        rows->beginAppends();
        for (int i = 0; i < 5000; ++i) add();
        rows->endAppends();
        // Updates that change one key, both or neither, and deletes.
        for (int i = 0; i < 150; ++i) {
            std::uint32_t n = 1 + static_cast<std::uint32_t>(rng() % model.records.size());
            if (errorOf([&] { rows->setBookmark(std::to_string(n)); }) != ErrorCode::None) continue;  // deleted
            auto& r = model.records[n];
            if (i % 5 == 4) {
                rows->deleteCurrent();
                continue;
            }
            rows->edit();
            if (i % 3 != 1) r.first = names[rng() % 6];
            if (i % 3 != 2) r.second = static_cast<int>(rng() % 40) - 20;
            setRecord(*rows, r.first, r.second);
        }
    }
    for (const auto& [file, lines] : {std::pair{"byname.ndx", model.byName()}, std::pair{"byqty.ndx", model.byQty()}}) {
        SCOPED_TRACE(file);
        std::string path = (dir.path() / file).string();
        EXPECT_EQ(orvaneIndexLines(path), lines);
        if (havePerlXBase()) EXPECT_EQ(perlIndexLines(path), lines);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "people.index-pending"));
    auto again = o.db->openRows("people");
    EXPECT_FALSE(again->readOnly()) << again->readOnlyReason();
    if (havePython()) {
        JudgeTable t = dbfread((dir.path() / "people.dbf").string());
        ASSERT_EQ(t.error, "");
        EXPECT_EQ(compareRows(*again, t), "");
    }
}

// A group of appends keeps the table locked from its first append to its
// end, so the .mdx stays open across the group's durable points with its
// pages and free blocks read: each durable point's records are counted on
// disk, and the parts that follow go into the pages kept, blocks freed by
// one flush reused by the next.
TEST(XbaseIndexUpkeep, AGroupKeepsItsTagsCurrentAcrossItsDurablePoints)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase IV");
    o.db->createTable("t", {{"NAME", type::Text, 10, 0}, {"QTY", type::Integer, 0, 0}});
    o.db->addIndex("t", IndexDef{"BYNAME", {{"NAME", false}}, false, false});
    o.db->addIndex("t", IndexDef{"BYQTY", {{"QTY", false}}, false, false});
    const fs::path dbf = dir.path() / "t.dbf";
    auto counted = [&] {
        auto h = readBytes(dbf);
        return std::uint32_t(h[4]) | std::uint32_t(h[5]) << 8 | std::uint32_t(h[6]) << 16 | std::uint32_t(h[7]) << 24;
    };
    constexpr std::uint32_t limit = orvane::engine::AppendGroup::limit, total = 2 * limit + 100;
    Model model;
    std::mt19937 rng(11);
    {
        auto rows = o.db->openRows("t");
        ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
        rows->beginAppends();
        for (std::uint32_t i = 1; i <= total; ++i) {
            std::string name = "N" + std::to_string(rng() % 100000);
            int qty = static_cast<int>(rng() % 2000) - 1000;
            rows->addNew();
            setRecord(*rows, name, qty);
            model.records[i] = {name, qty};
            if (i == limit + 10) {
                EXPECT_EQ(counted(), limit);
            }
        }
        rows->endAppends();
        EXPECT_EQ(counted(), total);
    }
    const std::string mdx = (dir.path() / "t.mdx").string();
    EXPECT_EQ(orvaneIndexLines(mdx, "BYNAME"), model.byName());
    EXPECT_EQ(orvaneIndexLines(mdx, "BYQTY"), model.byQty());
    if (havePerlXBase()) {
        EXPECT_EQ(perlIndexLines(mdx, "BYNAME", "C"), model.byName());
    }
    EXPECT_FALSE(fs::exists(dir.path() / "t.index-pending"));
    auto again = o.db->openRows("t");
    EXPECT_FALSE(again->readOnly()) << again->readOnlyReason();
}

TEST(XbaseIndexUpkeep, AUniqueTagRefusesADuplicateAndWritesNothing)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    o.db->createTable("codes", {{"CODE", type::Text, 4, 0}, {"NOTE", type::Memo, 0, 0}});
    emptyNdx(dir.path(), "bycode", "CODE", KeyType::Character, 4, true);
    writeText(dir.path() / "codes.inf", "NDX1=BYCODE.NDX\r\n");
    auto rows = o.db->openRows("codes");
    for (const char* c : {"A", "B"}) {
        rows->addNew();
        rows->setValue(0, Value::text(c));
        rows->setValue(1, Value::text("memo"));
        rows->update();
    }
    std::vector<std::vector<std::uint8_t>> before;
    for (const char* f : {"codes.dbf", "codes.dbt", "bycode.ndx"}) before.push_back(readBytes(dir.path() / f));
    rows->addNew();
    rows->setValue(0, Value::text("A"));
    rows->setValue(1, Value::text("another memo"));
    EXPECT_EQ(errorOf([&] { rows->update(); }), ErrorCode::DuplicateValue);
    rows->cancelUpdate();
    rows->moveLast();
    rows->edit();
    rows->setValue(0, Value::text("A"));
    EXPECT_EQ(errorOf([&] { rows->update(); }), ErrorCode::DuplicateValue);
    rows->cancelUpdate();
    int i = 0;
    for (const char* f : {"codes.dbf", "codes.dbt", "bycode.ndx"}) EXPECT_EQ(readBytes(dir.path() / f), before[i++]) << f;
    // A key that only the record itself held is no duplicate.
    rows->moveLast();
    rows->edit();
    rows->setValue(0, Value::text("C"));
    rows->update();
    EXPECT_EQ(orvaneIndexLines((dir.path() / "bycode.ndx").string()), (std::vector<std::string>{"A   |1", "C   |2"}));
}

TEST(XbaseIndexUpkeep, TablesWhoseIndexesCannotBeKeptCurrentStayReadOnlyAndUntouched)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> setUp;
        const char* reason;  // a part of the read-only reason
    };
    const Case cases[] = {
        {"a damaged .ntx listed in the .inf",
         [](const fs::path& d) {
             writeBytes(d / "byname.ntx", std::vector<std::uint8_t>(1024, 0));
             writeText(d / "t.inf", "NTX1=BYNAME.NTX\r\n");
         },
         "byname.ntx is damaged: its signature 0 is not 3 or 6; rebuild them with orvane-cli reindex"},
        {"a listed file that is missing", [](const fs::path& d) { writeText(d / "t.inf", "NDX1=GONE.NDX\r\n"); },
         "GONE.NDX (listed in t.inf as NDX1) is missing"},
        {"a key Orvane cannot evaluate",
         [](const fs::path& d) {
             emptyNdx(d, "odd", "MYFUNC(NAME)", KeyType::Character, 10);
             writeText(d / "t.inf", "NDX1=ODD.NDX\r\n");
         },
         "the tag 'ODD' of 'odd.ndx' (key 'MYFUNC(NAME)') cannot be evaluated by Orvane"},
        {"an index behind its table",
         [](const fs::path& d) {
             emptyNdx(d, "byname", "NAME", KeyType::Character, 10);
             writeText(d / "t.inf", "NDX1=byname.ndx\r\n");
         },
         "holds 0 keys for 2 records); rebuild them with orvane-cli reindex"},
        {"a change of the indexes cut off",
         [](const fs::path& d) { writeText(d / "t.index-pending", ""); },
         "a change of its indexes was cut off"},
        {"an index file no .inf names",
         [](const fs::path& d) { emptyNdx(d, "stray", "UPPER(NAME)", KeyType::Character, 10); },
         "('stray.ndx'); if they belong to the table, list them in 'T.INF' (NDX1=STRAY.NDX)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        {
            auto o = openDir(dir.name(), "dBase III");
            o.db->createTable("t", {{"NAME", type::Text, 10, 0}});
            auto rows = o.db->openRows("t");
            for (const char* n : {"x", "y"}) {
                rows->addNew();
                rows->setValue(0, Value::text(n));
                rows->update();
            }
        }
        c.setUp(dir.path());
        std::map<std::string, std::vector<std::uint8_t>> before;
        for (const auto& e : fs::directory_iterator(dir.path())) before[e.path().filename().string()] = readBytes(e.path());
        auto o = openDir(dir.name(), "dBase III");
        auto rows = o.db->openRows("t");
        EXPECT_TRUE(rows->readOnly());
        EXPECT_NE(rows->readOnlyReason().find(c.reason), std::string::npos) << rows->readOnlyReason();
        EXPECT_EQ(errorOf([&] { rows->addNew(); }), ErrorCode::ReadOnly);
        rows->moveFirst();
        EXPECT_EQ(errorOf([&] { rows->deleteCurrent(); }), ErrorCode::ReadOnly);
        std::map<std::string, std::vector<std::uint8_t>> after;
        for (const auto& e : fs::directory_iterator(dir.path())) after[e.path().filename().string()] = readBytes(e.path());
        EXPECT_EQ(after, before);
    }
}

TEST(XbaseIndexUpkeep, IndexFilesOfAnotherTableLeaveThisOneWritable)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    o.db->createTable("t", {{"NAME", type::Text, 10, 0}});
    o.db->createTable("u", {{"NAME", type::Text, 10, 0}, {"CITY", type::Text, 10, 0}});
    emptyNdx(dir.path(), "bycity", "CITY", KeyType::Character, 10);  // a field t does not have
    emptyNdx(dir.path(), "uname", "NAME", KeyType::Character, 10);   // listed by u
    writeText(dir.path() / "u.inf", "NDX1=UNAME.NDX\r\n");
    auto rows = o.db->openRows("t");
    EXPECT_FALSE(rows->readOnly()) << rows->readOnlyReason();
}

namespace {

// A disk that refuses writes to the index files once armed.
class FailingIndexWrites : public orvane::engine::files::WriteSeam {
public:
    bool armed = false;
    void write(int fd, const std::string& path, const void* buf, std::size_t size, std::uint64_t offset) override
    {
        if (armed && path.size() > 4 && path.compare(path.size() - 4, 4, ".ndx") == 0)
            throw Error(ErrorCode::IoError, "The disk refused a write to " + path + ".");
        WriteSeam::write(fd, path, buf, size, offset);
    }
};

} // namespace

TEST(XbaseIndexUpkeep, AFailedIndexWriteLeavesTheRebuildMessageNotAStaleIndex)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    o.db->createTable("t", {{"NAME", type::Text, 10, 0}});
    o.db->addIndex("t", IndexDef{"BYNAME", {{"NAME", false}}, false, false});
    FailingIndexWrites disk;
    orvane::engine::files::setWriteSeam(&disk);
    {
        auto rows = o.db->openRows("t");
        rows->addNew();
        rows->setValue(0, Value::text("first"));
        rows->update();
        disk.armed = true;
        rows->addNew();
        rows->setValue(0, Value::text("second"));
        EXPECT_EQ(errorOf([&] { rows->update(); }), ErrorCode::IoError);
        disk.armed = false;
        // The record is written; this row set takes no more writes.
        EXPECT_TRUE(rows->readOnly());
        EXPECT_EQ(errorOf([&] { rows->addNew(); }), ErrorCode::ReadOnly);
    }
    orvane::engine::files::setWriteSeam(nullptr);
    EXPECT_TRUE(fs::exists(dir.path() / "t.index-pending"));
    auto rows = o.db->openRows("t");
    EXPECT_NE(rows->readOnlyReason().find("rebuild them with orvane-cli reindex"), std::string::npos)
        << rows->readOnlyReason();
    o.db->rebuildIndexes("t");
    EXPECT_EQ(orvaneIndexLines((dir.path() / "byname.ndx").string()),
              (std::vector<std::string>{"first     |1", "second    |2"}));
}

TEST(XbaseIndexUpkeep, ATableWhoseInfListsAnNtxIsWritableAndKeepsItCurrent)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    o.db->createTable("t", {{"NAME", type::Text, 10, 0}, {"QTY", type::Integer, 0, 0}});
    TagContent byName{TagInfo{"BYNAME", "UPPER(NAME)", "", KeyType::Character, 10, 0, false}, {}};
    TagContent byQty{TagInfo{"BYQTY", "STR(QTY,6)", "", KeyType::Character, 6, 0, false}, {}};
    writeNtx((dir.path() / "byname.ntx").string(), byName);
    writeNtx((dir.path() / "byqty.ntx").string(), byQty);
    writeText(dir.path() / "t.inf", "NTX1=BYNAME.NTX\r\nNTX2=BYQTY\r\n");
    Model model;
    {
        auto rows = o.db->openRows("t");
        ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
        const std::pair<const char*, int> added[] = {{"pear", 3}, {"Apple", -20}, {"fig", 3}, {"kiwi", 7}};
        for (const auto& [n, q] : added) {
            rows->addNew();
            setRecord(*rows, n, q);
            model.records[static_cast<std::uint32_t>(model.records.size() + 1)] = {n, q};
        }
        rows->setBookmark("2");
        rows->edit();
        setRecord(*rows, "banana", 11);
        model.records[2] = {"banana", 11};
        rows->setBookmark("3");
        rows->deleteCurrent();
    }
    std::vector<std::string> byQtyLines;
    for (const auto& l : model.byQty()) {
        char key[16];
        std::snprintf(key, sizeof key, "%6d", std::stoi(l.substr(0, l.find('|'))));
        byQtyLines.push_back(key + l.substr(l.find('|')));
    }
    std::sort(byQtyLines.begin(), byQtyLines.end());
    for (const auto& [file, lines] : {std::pair{"byname.ntx", model.byName()}, std::pair{"byqty.ntx", byQtyLines}}) {
        SCOPED_TRACE(file);
        const std::string path = (dir.path() / file).string();
        EXPECT_EQ(orvaneIndexLines(path), lines);
        if (havePerlXBase()) EXPECT_EQ(perlIndexLines(path, "-", "C"), lines);
    }
    EXPECT_FALSE(o.db->openRows("t")->readOnly());
}

// Two row sets of the table taking turns, as two programs would: each
// change writes the changed pages afresh and frees the old ones, and every
// freed page comes back into use (the files grow with their keys, not with
// the number of changes), while every key stays in place.
TEST(XbaseIndexUpkeep, TwoWritersTakingTurnsReuseFreedPagesAndKeepEveryKey)
{
    struct Case {
        const char* kind;
        const char* file;
        std::function<void(Database&, const fs::path&)> makeIndex;
    };
    const Case cases[] = {
        {"dBase IV", "t.mdx",
         [](Database& db, const fs::path&) { db.addIndex("t", IndexDef{"BYNAME", {{"NAME", false}}, false, false}); }},
        {"dBase III", "byname.ntx",
         [](Database&, const fs::path& d) {
             writeNtx((d / "byname.ntx").string(), {TagInfo{"BYNAME", "UPPER(NAME)", "", KeyType::Character, 10, 0, false, false, false, ""}, {}});
             writeText(d / "t.inf", "NTX1=BYNAME.NTX\r\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        auto o = openDir(dir.name(), c.kind);
        o.db->createTable("t", {{"NAME", type::Text, 10, 0}, {"QTY", type::Integer, 0, 0}});
        c.makeIndex(*o.db, dir.path());
        Model model;
        std::mt19937 rng(7);
        {
            std::unique_ptr<RowSet> writers[] = {o.db->openRows("t"), o.db->openRows("t")};
            for (int i = 0; i < 200; ++i) {
                RowSet& rows = *writers[rng() % 2];
                std::string name = "N" + std::to_string(rng() % 1000);
                if (model.records.size() < 20 || rng() % 2) {
                    rows.addNew();
                    setRecord(rows, name, 0);
                    model.records[static_cast<std::uint32_t>(model.records.size() + 1)] = {name, 0};
                } else {
                    std::uint32_t n = 1 + static_cast<std::uint32_t>(rng() % model.records.size());
                    rows.setBookmark(std::to_string(n));
                    rows.edit();
                    setRecord(rows, name, 0);
                    model.records[n].first = name;
                }
            }
        }
        const std::string path = (dir.path() / c.file).string();
        EXPECT_EQ(orvaneIndexLines(path, "BYNAME"), model.byName());
        if (havePerlXBase()) {
            EXPECT_EQ(perlIndexLines(path, std::string(c.kind) == "dBase IV" ? "BYNAME" : "-", "C"), model.byName());
        }
        EXPECT_FALSE(o.db->openRows("t")->readOnly());
        // About 140 keys fit in a few pages; every change frees one to three.
        EXPECT_LT(fs::file_size(path), 64u * 1024u);
    }
}

// Closing a table links the blocks its last change freed into the index
// file's free list. While another writer holds the table's lock, that list
// may be changing under it: the close then leaves those blocks unused and
// writes nothing, and the indexes stay whole for the next writer.
TEST(XbaseIndexUpkeep, ClosingWhileAnotherWriterHoldsTheLockLeavesTheFreeListAlone)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase IV");
    o.db->createTable("t", {{"NAME", type::Text, 10, 0}, {"QTY", type::Integer, 0, 0}});
    o.db->addIndex("t", IndexDef{"BYNAME", {{"NAME", false}}, false, false});
    Model model;
    const fs::path mdx = dir.path() / "t.mdx";
    for (bool lockedByAnother : {true, false}) {
        SCOPED_TRACE(lockedByAnother ? "locked by another writer" : "unlocked");
        auto rows = o.db->openRows("t");
        for (int i = 0; i < 3; ++i) {
            rows->addNew();
            std::string name = "A" + std::to_string(model.records.size());
            setRecord(*rows, name, 0);
            model.records[static_cast<std::uint32_t>(model.records.size() + 1)] = {name, 0};
        }
        rows->setBookmark("1");
        rows->edit();
        setRecord(*rows, "Z" + std::to_string(model.records.size()), 0);  // a change that frees the leaf's old block
        model.records[1].first = "Z" + std::to_string(model.records.size());
        const auto before = readBytes(mdx);
        {
            files::FileHandle other(::open((dir.path() / "t.dbf").c_str(), O_RDWR | O_CLOEXEC));
            std::optional<files::FileLock> lock;
            if (lockedByAnother) lock.emplace(other.get(), "t.dbf", true);
            rows.reset();
        }
        if (lockedByAnother)
            EXPECT_EQ(readBytes(mdx), before);
        else
            EXPECT_NE(readBytes(mdx), before);  // the freed block is listed
        EXPECT_EQ(orvaneIndexLines(mdx.string(), "BYNAME"), model.byName());
        EXPECT_FALSE(o.db->openRows("t")->readOnly());
    }
}
