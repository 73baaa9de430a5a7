// Compact of every Access sample file into a native database, confirmed
// with the sqlite3 shell: the tables, the row counts and every value (each
// row reduced to one canonical line of text on both sides), the integrity
// check; and through Orvane: fields, counters, indexes and primary keys,
// and the copy is editable. The source file is unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/value_text.h"
#include "jet_test_support.h"

using namespace orvane::engine;
using namespace jettest;

namespace {

std::string upperHex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string quoteSql(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

// The SQL that reduces a stored column to the canonical text of its value.
std::string canonicalSql(const FieldDef& f)
{
    std::string c = quoteSql(f.name), v;
    switch (f.type) {
    case type::Boolean:
    case type::Byte:
    case type::Integer:
    case type::Long:
    case type::BigInt: v = "CAST(" + c + " AS INTEGER)"; break;
    case type::Currency: v = "printf('%.4f', " + c + ")"; break;
    case type::Single:
    case type::Double: v = "printf('%.12e', " + c + ")"; break;
    case type::DateTime: v = c; break;
    default: v = "hex(" + c + ")"; break;
    }
    return "CASE WHEN " + c + " IS NULL THEN 'N' ELSE " + v + " END";
}

// The same canonical text of a value read from the Access file.
std::string canonical(const Value& v)
{
    char buf[64];
    switch (v.kind()) {
    case Value::Kind::Null: return "N";
    case Value::Kind::Boolean: return v.asBoolean() ? "1" : "0";
    case Value::Kind::Integer: return std::to_string(v.asInteger());
    case Value::Kind::Currency:
        std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v.asCurrency().scaled) / Currency::scale);
        return buf;
    case Value::Kind::Single: std::snprintf(buf, sizeof buf, "%.12e", static_cast<double>(v.asSingle())); return buf;
    case Value::Kind::Double: std::snprintf(buf, sizeof buf, "%.12e", v.asDouble()); return buf;
    case Value::Kind::DateTime: {
        std::string t = dateTimeText(v.asDateTime());
        return t.size() == 10 ? t + " 00:00:00" : t;
    }
    case Value::Kind::Text: return upperHex(v.asText());
    case Value::Kind::Bytes:
        return upperHex(std::string_view(reinterpret_cast<const char*>(v.asBytes().data()), v.asBytes().size()));
    }
    return "?";
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::vector<char> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

class JetCompact : public ::testing::TestWithParam<std::string> {};

TEST_P(JetCompact, CopyHoldsEveryTableIndexAndValue)
{
    if (GetParam().empty()) FAIL() << "a sample file is missing from tests/data/access";
    if (!haveProgram("sqlite3")) GTEST_SKIP() << "the sqlite3 shell is not installed";
    TempDir dir;
    std::string source = dir.file("source.mdb");
    fs::copy_file(GetParam(), source);
    auto before = bytesOf(source);
    std::string target = dir.file("copy.db");

    Engine engine;
    engine.compact(source, target);
    EXPECT_EQ(bytesOf(source), before) << "compact changed its source";

    auto jet = engine.open(source);
    auto copy = engine.open(target);
    EXPECT_FALSE(copy->readOnly());

    bool ok = false;
    EXPECT_EQ(run({"sqlite3", target, "PRAGMA integrity_check;"}, &ok), "ok\n");
    std::vector<std::string> shellTables = splitLines(
        run({"sqlite3", target, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' "
                                "AND name NOT LIKE 'MSys%' ORDER BY name;"}));
    std::vector<std::string> userTables;
    for (const auto& t : jet->tables())
        if (!t.system) userTables.push_back(t.name);
    std::sort(userTables.begin(), userTables.end());
    std::sort(shellTables.begin(), shellTables.end());
    EXPECT_EQ(shellTables, userTables);

    for (const auto& table : userTables) {
        SCOPED_TRACE(table);
        auto fields = jet->fields(table);
        // Structure as Orvane reads the copy back.
        auto copied = copy->fields(table);
        ASSERT_EQ(copied.size(), fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(copied[i].name, fields[i].name);
            EXPECT_EQ(copied[i].type, fields[i].type == type::FixedBinary ? type::Binary : fields[i].type);
            if (fields[i].type == type::Text) {
                EXPECT_EQ(copied[i].size, fields[i].size);
            }
            EXPECT_EQ(copied[i].isCounter(), fields[i].isCounter()) << fields[i].name;
        }
        auto describe = [](const std::vector<IndexDef>& list) {
            std::vector<std::string> out;
            for (const auto& ix : list)
                out.push_back(ix.name + " " + ix.fieldText() + (ix.unique ? " unique" : "") + (ix.primary ? " primary" : ""));
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(describe(copy->indexes(table)), describe(jet->indexes(table)));

        // Every value, as the sqlite3 shell reads the copy.
        std::string select;
        for (const auto& f : fields) select += (select.empty() ? "" : " || '|' || ") + canonicalSql(f);
        if (select.empty()) continue;
        auto shell = splitLines(run({"sqlite3", target, "SELECT " + select + " FROM " + quoteSql(table) + ";"}));
        std::vector<std::string> ours;
        auto rows = jet->openRows(table);
        for (; !rows->atEnd(); rows->moveNext()) {
            std::string line;
            for (std::size_t i = 0; i < fields.size(); ++i)
                line += (i ? "|" : "") + canonical(rows->value(static_cast<int>(i)));
            ours.push_back(line);
        }
        EXPECT_EQ(shell.size(), ours.size()) << "row count";
        std::sort(shell.begin(), shell.end());
        std::sort(ours.begin(), ours.end());
        EXPECT_EQ(shell, ours);
    }
}

std::string paramName(const ::testing::TestParamInfo<std::string>& info)
{
    return fixtureTestName(info.param, info.index);
}

TEST(JetCompactEdit, CopyIsEditableAndKeepsCounters)
{
    std::string src = fixture("indexTestV2000.mdb");
    if (src.empty()) FAIL() << "a sample file is missing from tests/data/access";
    TempDir dir;
    std::string target = dir.file("copy.db");
    Engine engine;
    engine.compact(src, target);
    // A second compact into the same name is refused and leaves the copy.
    try {
        engine.compact(src, target);
        FAIL() << "compact overwrote its target";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::TargetExists);
    }
    auto rows = engine.openRows(target, "", "Table1");
    ASSERT_FALSE(rows->readOnly());
    ASSERT_TRUE(rows->hasCurrent());
    int text = -1;
    for (std::size_t i = 0; i < rows->fields().size(); ++i)
        if (rows->fields()[i].type == type::Text) text = static_cast<int>(i);
    ASSERT_GE(text, 0);
    std::string mark = rows->bookmark();
    rows->edit();
    rows->setValue(text, Value::text("changed in the copy"));
    rows->update();
    rows->requery();
    rows->setBookmark(mark);
    EXPECT_EQ(rows->value(text).asText(), "changed in the copy");
}

// Points the first key of the first real index of every Jet4 table
// definition (that fits its first page) at a column that does not exist.
// Returns how many indexes were changed.
int breakFirstIndexes(std::vector<std::uint8_t>& file)
{
    constexpr std::size_t page = 4096, numColsAt = 45, numRealIndexesAt = 51, columnsAt = 63;
    auto u16 = [&](std::size_t at) -> std::size_t { return file[at] | file[at + 1] << 8; };
    int changed = 0;
    for (std::size_t p = page; p + page <= file.size(); p += page) {
        if (file[p] != 0x02 || file[p + 1] != 0x01) continue;
        const std::size_t cols = u16(p + numColsAt), realIndexes = u16(p + numRealIndexesAt);
        if (realIndexes == 0 || realIndexes > 32) continue;
        std::size_t at = p + columnsAt + realIndexes * 12 + cols * 25;
        for (std::size_t c = 0; c < cols && at + 2 <= p + page; ++c) at += 2 + u16(at);  // the names
        if (at + 52 > p + page) continue;
        file[at + 4] = 0xF0;  // the first key's column number: 0x7FF0
        file[at + 5] = 0x7F;
        ++changed;
    }
    return changed;
}

TEST(JetCompactIndexes, AnUnreadableIndexIsListedAndLeftOutWithAWarning)
{
    std::string src = fixture("indexTestV2000.mdb");
    ASSERT_FALSE(src.empty()) << "a sample file is missing from tests/data/access";
    TempDir dir;
    std::string broken = dir.file("broken.mdb");
    {
        std::ifstream in(src, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_GT(breakFirstIndexes(bytes), 0);
        std::ofstream(broken, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Engine engine;
    auto original = engine.open(src), db = engine.open(broken);
    std::vector<std::string> unreadable;
    for (const auto& t : db->tables()) {
        if (t.system) continue;
        auto before = original->indexes(t.name);
        auto after = db->indexes(t.name);  // the table's structure stays readable
        ASSERT_EQ(before.size(), after.size()) << t.name;
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (after[i].unreadable) {
                EXPECT_TRUE(after[i].fields.empty());
                unreadable.push_back(t.name + "." + after[i].name);
            } else {
                EXPECT_EQ(after[i].fieldText(), before[i].fieldText()) << t.name << "." << after[i].name;
            }
        }
        EXPECT_EQ(db->fields(t.name).size(), original->fields(t.name).size());
    }
    ASSERT_FALSE(unreadable.empty());

    std::string target = dir.file("copy.db");
    engine.compact(broken, target);
    ASSERT_EQ(engine.compactWarnings().size(), unreadable.size());
    for (const auto& w : engine.compactWarnings()) EXPECT_NE(w.find("cannot be read"), std::string::npos) << w;
    auto copy = engine.open(target);
    for (const auto& t : db->tables()) {
        if (t.system) continue;
        std::size_t readable = 0;
        for (const auto& ix : db->indexes(t.name)) readable += !ix.unreadable;
        EXPECT_EQ(copy->indexes(t.name).size(), readable) << t.name;
    }
    engine.compact(src, dir.file("sound.db"));
    EXPECT_TRUE(engine.compactWarnings().empty());
}

TEST(JetCompactFailure, UnreadableSourceLeavesNoTarget)
{
    TempDir dir;
    std::string source = dir.file("bad.mdb");
    {
        std::ofstream out(source, std::ios::binary);
        std::string head(4096, '\0');
        head.replace(4, 15, "Standard Jet DB");
        out << head;
    }
    std::string target = dir.file("copy.db");
    Engine engine;
    try {
        engine.compact(source, target);
        FAIL() << "a damaged file was compacted";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DatabaseDamaged);
    }
    EXPECT_FALSE(fs::exists(target));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(AccessFiles, JetCompact, ::testing::ValuesIn(accessFixtureParams()), paramName);
