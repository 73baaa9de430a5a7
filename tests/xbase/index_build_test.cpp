// Adding, deleting and rebuilding the indexes of xBase tables: the key
// expressions made from a field list, the .ndx files and .inf lines of
// dBase III, the refusals, and a rebuild that makes a stale table writable.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "engine/datetime.h"
#include "engine/error.h"
#include "index_test_support.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

std::string textOf(const fs::path& p)
{
    auto b = readBytes(p);
    return {b.begin(), b.end()};
}

Value date(int y, int m, int d) { return Value::dateTime(DateTime{static_cast<double>(daysFromCivil(y, m, d))}); }

void sample(Database& db)
{
    db.createTable("t", {{"NAME", type::Text, 8, 0}, {"QTY", type::Integer, 0, 0}, {"DAY", type::DateTime, 0, 0},
                         {"NOTE", type::Memo, 0, 0}});
    auto rows = db.openRows("t");
    const std::tuple<const char*, int, int> records[] = {{"pear", 3, 2001}, {"apple", -2, 1999}, {"pear", 10, 2000}};
    for (const auto& [n, q, y] : records) {
        rows->addNew();
        rows->setValue(0, Value::text(n));
        rows->setValue(1, Value::integer(q));
        rows->setValue(2, date(y, 6, 1));
        rows->update();
    }
}

IndexDef def(const std::string& name, std::vector<IndexField> fields, bool unique = false, bool primary = false)
{
    return IndexDef{name, std::move(fields), unique, primary};
}

std::vector<std::string> lines(const fs::path& file)
{
    std::vector<std::string> ours = orvaneIndexLines(file.string());
    if (havePerlXBase()) EXPECT_EQ(perlIndexLines(file.string()), ours) << file;
    return ours;
}

} // namespace

TEST(XbaseIndexBuild, AddIndexMakesAnNdxListedInTheInfAndKeepsItCurrent)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    sample(*o.db);
    o.db->addIndex("t", def("byname", {{"NAME", false}}));
    o.db->addIndex("t", def("mix", {{"NAME", false}, {"QTY", false}, {"DAY", false}}));
    o.db->addIndex("t", def("byday", {{"DAY", false}}));
    EXPECT_EQ(textOf(dir.path() / "t.inf"), "NDX1=BYNAME.NDX\r\nNDX2=MIX.NDX\r\nNDX3=BYDAY.NDX\r\n");
    auto tags = o.db->indexes("t");
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[1].fieldText(), "+NAME+STR(QTY,6,0)+DTOS(DAY)");
    EXPECT_EQ(lines(dir.path() / "byname.ndx"), (std::vector<std::string>{"apple   |2", "pear    |1", "pear    |3"}));
    EXPECT_EQ(lines(dir.path() / "mix.ndx"), (std::vector<std::string>{"apple       -219990601|2", "pear         320010601|1",
                                                                       "pear        1020000601|3"}));
    EXPECT_EQ(lines(dir.path() / "byday.ndx"), (std::vector<std::string>{"2451331|2", "2451697|3", "2452062|1"}));
    {
        auto rows = o.db->openRows("t");
        ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
        rows->addNew();
        rows->setValue(0, Value::text("fig"));
        rows->setValue(1, Value::integer(0));
        rows->update();
    }
    EXPECT_EQ(lines(dir.path() / "byname.ndx"),
              (std::vector<std::string>{"apple   |2", "fig     |4", "pear    |1", "pear    |3"}));
    EXPECT_EQ(lines(dir.path() / "byday.ndx").front(), "0|4");  // no date: the lowest key
    // Delete index: the file and its line go; the .inf goes with its last line.
    o.db->deleteIndex("t", "BYNAME");
    EXPECT_FALSE(fs::exists(dir.path() / "byname.ndx"));
    EXPECT_EQ(textOf(dir.path() / "t.inf"), "NDX2=MIX.NDX\r\nNDX3=BYDAY.NDX\r\n");
    o.db->deleteIndex("t", "mix");
    o.db->deleteIndex("t", "byday");
    EXPECT_FALSE(fs::exists(dir.path() / "t.inf"));
    EXPECT_TRUE(o.db->indexes("t").empty());
    EXPECT_FALSE(o.db->openRows("t")->readOnly());
}

TEST(XbaseIndexBuild, RefusedIndexesLeaveNothingBehind)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    sample(*o.db);
    struct Case {
        IndexDef index;
        ErrorCode code;
    };
    const Case cases[] = {
        {def("u", {{"NAME", false}}, true), ErrorCode::DuplicateValue},  // "pear" twice
        {def("p", {{"QTY", false}}, false, true), ErrorCode::NotSupported},
        {def("d", {{"QTY", true}}), ErrorCode::NotSupported},  // .ndx has no descending order
        {def("m", {{"NOTE", false}}), ErrorCode::FieldNotIndexable},
        {def("n", {{"NOPE", false}}), ErrorCode::FieldNotFound},
    };
    auto before = readBytes(dir.path() / "t.dbf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index.name);
        EXPECT_EQ(errorOf([&] { o.db->addIndex("t", c.index); }), c.code);
    }
    EXPECT_EQ(readBytes(dir.path() / "t.dbf"), before);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"t.dbf", "t.dbt"}));
    // A unique index over distinct keys is made, and refuses a duplicate.
    o.db->addIndex("t", def("uq", {{"QTY", false}}, true));
    auto rows = o.db->openRows("t");
    rows->addNew();
    rows->setValue(1, Value::integer(10));
    EXPECT_EQ(errorOf([&] { rows->update(); }), ErrorCode::DuplicateValue);
}

TEST(XbaseIndexBuild, RebuildMakesAStaleTableWritableAgain)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    sample(*o.db);
    o.db->addIndex("t", def("byname", {{"NAME", false}}));
    auto current = readBytes(dir.path() / "byname.ndx");
    {
        auto rows = o.db->openRows("t");
        rows->addNew();
        rows->setValue(0, Value::text("kiwi"));
        rows->update();
    }
    // Another program appended without its index, and one stopped in the middle of a change.
    writeBytes(dir.path() / "byname.ndx", current);
    writeBytes(dir.path() / "t.index-pending", {});
    std::string reason = o.db->openRows("t")->readOnlyReason();
    EXPECT_NE(reason.find("rebuild them with orvane-cli reindex -f 'dBase III'"), std::string::npos) << reason;
    EXPECT_EQ(o.db->rebuildIndexes("t"), std::vector<std::string>{(dir.path() / "byname.ndx").string()});
    EXPECT_FALSE(fs::exists(dir.path() / "t.index-pending"));
    EXPECT_FALSE(o.db->openRows("t")->readOnly());
    EXPECT_EQ(lines(dir.path() / "byname.ndx"),
              (std::vector<std::string>{"apple   |2", "kiwi    |4", "pear    |1", "pear    |3"}));
}

// .ntx files keep numbers as digits of the width their owner program chose:
// a rebuild keeps that width (a narrower one would give large numbers one
// key, all nines) and gives the keys the upkeep gave.
TEST(XbaseIndexBuild, RebuildKeepsTheKeyWidthOfNumericNtxKeys)
{
    namespace ix = orvane::engine::xbase::index;
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    o.db->createTable("t", {{"ID", type::Long, 0, 0}, {"PRICE", type::Currency, 0, 0}});
    const std::pair<const char*, ix::TagInfo> files[] = {
        {"byid.ntx", ix::TagInfo{"BYID", "ID", "", ix::KeyType::Numeric, 11, 0, false, false, false, ""}},
        {"byprice.ntx", ix::TagInfo{"BYPRICE", "PRICE", "", ix::KeyType::Numeric, 20, 4, false, false, false, ""}}};
    for (const auto& [file, info] : files) ix::writeNtx((dir.path() / file).string(), {info, {}});
    auto inf = std::string("NTX1=BYID.NTX\r\nNTX2=BYPRICE.NTX\r\n");
    writeBytes(dir.path() / "t.inf", {inf.begin(), inf.end()});
    {
        auto rows = o.db->openRows("t");
        ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
        for (const auto& [id, price] : {std::pair{123456789, 1234.5}, std::pair{7, -3.25}, std::pair{123456788, 99999.5}}) {
            rows->addNew();
            rows->setValue(0, Value::integer(id));
            rows->setValue(1, Value::real(price));
            rows->update();
        }
    }
    auto keys = [&](const char* file) {
        auto f = ix::openNtx((dir.path() / file).string(), false);
        std::vector<std::string> out = tagLines(*f->tags().front());
        out.push_back("key length " + std::to_string(f->tags().front()->info().keyLength));
        return out;
    };
    const std::vector<std::string> before[] = {keys("byid.ntx"), keys("byprice.ntx")};
    EXPECT_EQ(before[0], (std::vector<std::string>{"00000000007|2", "00123456788|3", "00123456789|1", "key length 11"}));
    o.db->rebuildIndexes("t");
    EXPECT_EQ(keys("byid.ntx"), before[0]);
    EXPECT_EQ(keys("byprice.ntx"), before[1]);
    EXPECT_EQ(before[1].back(), "key length 20");
}

TEST(XbaseIndexBuild, DBaseIVAndFoxProAddTagsToTheirProductionFile)
{
    struct Kind {
        const char* kind;
        const char *file, *memo;
    };
    for (const Kind& k : {Kind{"dBase IV", "t.mdx", "t.dbt"}, Kind{"FoxPro 2.5", "t.cdx", "t.fpt"}}) {
        SCOPED_TRACE(k.kind);
        TempDir dir;
        auto o = openDir(dir.name(), k.kind);
        sample(*o.db);
        const fs::path file = dir.path() / k.file;
        auto flag = [&] { return readBytes(dir.path() / "t.dbf")[28] & 1; };
        // The first tag makes the production file and sets the flag; the second is added to it.
        o.db->addIndex("t", def("byname", {{"NAME", false}}));
        EXPECT_EQ(flag(), 1);
        o.db->addIndex("t", def("byqty", {{"QTY", false}}, true));
        ASSERT_EQ(o.db->indexes("t").size(), 2u);
        const std::string numeric = std::string(k.kind) == "FoxPro 2.5" ? "N" : "";  // .cdx does not say
        // Perl reads the new tags with their keys (character keys without their padding).
        auto judged = [&](const char* tag, const std::string& type) {
            std::vector<std::string> out;
            for (auto l : perlIndexLines(file.string(), tag, type)) {
                std::size_t bar = l.rfind('|');
                std::size_t end = l.find_last_not_of(' ', bar - 1);
                out.push_back(l.substr(0, end + 1) + l.substr(bar));
            }
            return out;
        };
        // Numbers: Perl decodes FoxPro's doubles but not dBase's BCD, which Orvane's reader checks.
        auto numbers = [&] {
            if (numeric.empty()) return orvaneIndexLines(file.string(), "BYQTY");
            return havePerlXBase() ? judged("BYQTY", numeric) : std::vector<std::string>{};
        };
        auto recordsOf = [](std::vector<std::string> lines) {
            for (auto& l : lines) l = l.substr(l.rfind('|') + 1);
            return lines;
        };
        if (havePerlXBase()) {
            EXPECT_EQ(perlTags(file.string()), (std::vector<std::string>{"BYNAME", "BYQTY"}));
            EXPECT_EQ(judged("BYNAME", "C"), (std::vector<std::string>{"apple|2", "pear|1", "pear|3"}));
            EXPECT_EQ(recordsOf(judged("BYQTY", numeric)), (std::vector<std::string>{"2", "1", "3"}));
            EXPECT_EQ(numbers(), (std::vector<std::string>{"-2|2", "3|1", "10|3"}));
        }
        // The unique tag refuses a duplicate and leaves every file as it was.
        {
            auto rows = o.db->openRows("t");
            ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
            std::vector<std::vector<std::uint8_t>> before;
            for (const auto* f : {"t.dbf", k.memo, k.file}) before.push_back(readBytes(dir.path() / f));
            rows->addNew();
            rows->setValue(0, Value::text("fig"));
            rows->setValue(1, Value::integer(10));
            rows->setValue(3, Value::text("a memo"));
            EXPECT_EQ(errorOf([&] { rows->update(); }), ErrorCode::DuplicateValue);
            rows->cancelUpdate();
            int i = 0;
            for (const auto* f : {"t.dbf", k.memo, k.file}) EXPECT_EQ(readBytes(dir.path() / f), before[std::size_t(i++)]) << f;
            // 2 is stored as one byte in a FoxPro leaf (the zero bytes after it left off).
            rows->addNew();
            rows->setValue(0, Value::text("fig"));
            rows->setValue(1, Value::integer(2));
            rows->update();
        }
        if (havePerlXBase()) {
            EXPECT_EQ(recordsOf(judged("BYQTY", numeric)), (std::vector<std::string>{"2", "4", "1", "3"}));
            EXPECT_EQ(numbers(), (std::vector<std::string>{"-2|2", "2|4", "3|1", "10|3"}));
        }
        // Delete index takes the tag out, the other tag's keys as they were (a FoxPro file
        // rewritten with them must read them as numbers); the last one takes the file and the flag.
        o.db->deleteIndex("t", "BYNAME");
        if (havePerlXBase()) {
            EXPECT_EQ(perlTags(file.string()), std::vector<std::string>{"BYQTY"});
            EXPECT_EQ(numbers(), (std::vector<std::string>{"-2|2", "2|4", "3|1", "10|3"}));
        }
        EXPECT_FALSE(o.db->openRows("t")->readOnly());
        o.db->deleteIndex("t", "BYQTY");
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(flag(), 0);
        EXPECT_FALSE(o.db->openRows("t")->readOnly());
    }
}

TEST(XbaseIndexBuild, DescendingTagsOfDBaseIVAndFoxProStayDescendingThroughAppends)
{
    for (const char* kind : {"dBase IV", "FoxPro 2.5"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        auto o = openDir(dir.name(), kind);
        sample(*o.db);
        o.db->addIndex("t", def("down", {{"NAME", true}}));
        {
            auto rows = o.db->openRows("t");
            ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
            for (const char* n : {"fig", "zucchini", "apple"}) {
                rows->addNew();
                rows->setValue(0, Value::text(n));
                rows->update();
            }
        }
        const std::string file = (dir.path() / (std::string(kind) == "dBase IV" ? "t.mdx" : "t.cdx")).string();
        // Orvane's reader gives the tag's own order.
        std::vector<std::string> names;
        for (const auto& l : orvaneIndexLines(file, "DOWN")) names.push_back(l.substr(0, l.find_first_of(" |")));
        EXPECT_EQ(names, (std::vector<std::string>{"zucchini", "pear", "pear", "fig", "apple", "apple"}));
        std::vector<std::string> records;
        if (havePerlXBase()) {
            for (const auto& l : perlIndexLines(file, "DOWN", "C")) records.push_back(l.substr(l.rfind('|') + 1));
            // FoxPro stores a descending tag in ascending order and reads it from the end.
            if (std::string(kind) == "FoxPro 2.5") std::reverse(records.begin(), records.end());
            // zucchini, pear (1, 3), fig, apple (2, 6): equal keys in the order the format keeps them.
            ASSERT_EQ(records.size(), 6u);
            EXPECT_EQ(records[0], "5");
            EXPECT_EQ(std::set<std::string>(records.begin() + 1, records.begin() + 3), (std::set<std::string>{"1", "3"}));
            EXPECT_EQ(records[3], "4");
            EXPECT_EQ(std::set<std::string>(records.begin() + 4, records.end()), (std::set<std::string>{"2", "6"}));
        }
    }
}

TEST(XbaseIndexBuild, ARowSetOpenedBeforeAnIndexWasAddedRefusesToWriteWithoutIt)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    sample(*o.db);
    auto before = o.db->openRows("t");
    o.db->addIndex("t", def("byname", {{"NAME", false}}));
    before->addNew();
    before->setValue(0, Value::text("fig"));
    EXPECT_EQ(errorOf([&] { before->update(); }), ErrorCode::ReadOnly);
    before->cancelUpdate();
    auto rows = o.db->openRows("t");
    rows->addNew();
    rows->setValue(0, Value::text("fig"));
    rows->update();
    EXPECT_EQ(lines(dir.path() / "byname.ndx"),
              (std::vector<std::string>{"apple   |2", "fig     |4", "pear    |1", "pear    |3"}));
    // And one opened before it was deleted.
    o.db->deleteIndex("t", "byname");
    rows->moveFirst();
    rows->edit();
    rows->setValue(0, Value::text("plum"));
    EXPECT_EQ(errorOf([&] { rows->update(); }), ErrorCode::ReadOnly);
}
