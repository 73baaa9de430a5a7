// The Jet driver against mdbtools' own programs over every Access sample
// file: table lists (mdb-tables), field types and sizes, counters and
// indexes (mdb-schema), and every exported value (mdb-export). Formats are
// normalised as docs/jet.md describes: numbers compared as numbers, dates to
// the second, binary values as hex, memos that mdb-export cuts at its buffer
// size compared on what it printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/value_text.h"
#include "jet_test_support.h"

using namespace orvane::engine;
using namespace jettest;

namespace {

bool haveTools() { return haveProgram("mdb-tables") && haveProgram("mdb-schema") && haveProgram("mdb-export"); }

// Blank lines are dropped, so the blank lines between the tools' statements and a trailing newline
// never turn into a name or a schema line.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

// The type name the access back end of mdb-schema prints for a field.
std::string expectedTypeName(const FieldDef& f)
{
    // A type without a case falls through to "?", which then fails the comparison with the printed
    // type name in FieldsAndIndexesMatchMdbSchema instead of passing unnoticed.
    switch (f.type) {
    case type::Boolean: return "Boolean";
    case type::Byte: return "Byte";
    case type::Integer: return "Integer";
    case type::Long: return "Long Integer";
    case type::Currency: return "Currency";
    case type::Single: return "Single";
    case type::Double: return "Double";
    case type::DateTime: return "DateTime";
    case type::FixedBinary: return "Binary";
    case type::Text: return "Text";
    case type::Binary: return "OLE";
    case type::Memo: return "Memo/Hyperlink";
    case type::Decimal: return "Numeric";
    case type::BigInt: return "Large Number";
    }
    return "?";
}

// One column as mdb-schema prints it. A number that is not printed stays 0: "Text (50)" gives size
// 50 and scale 0, "Numeric (18, 2)" gives 18 and 2, "Boolean" gives 0 and 0.
struct SchemaField {
    std::string name, type;
    int size = 0;
    int scale = 0;  // the second number of "Numeric (18, 2)"
};

// Field lines of `mdb-schema -T table file access`: "\t[Name]\t\t\tText (50), ",
// "\t[Price]\t\t\tNumeric (18, 2), ".
std::vector<SchemaField> schemaFields(const std::string& file, const std::string& table)
{
    std::vector<SchemaField> out;
    // The type group is lazy and may hold neither "(" nor ",", so the numbers and a " NOT NULL" go
    // to the optional groups after it and not into the type. "Long Integer NOT NULL, " therefore
    // gives "Long Integer". Lines that are no column, such as the opening and closing ones of the
    // table, do not match as a whole and are skipped.
    static const std::regex line(R"(^\t\[(.*)\]\t+([^(,]*?)(?: \((\d+)(?:, (\d+))?\))?(?: NOT NULL)?,? ?$)");
    for (const auto& l : lines(run({"mdb-schema", "--no-indexes", "--no-relations", "-T", table, file, "access"}))) {
        std::smatch m;
        if (!std::regex_match(l, m, line)) continue;
        out.push_back({m[1], m[2], m[3].matched ? std::stoi(m[3]) : 0, m[4].matched ? std::stoi(m[4]) : 0});
    }
    return out;
}

// All three maps are keyed by table name. A table for which nothing was printed has no entry, and
// looking it up with [] gives an empty set or text, which is equal to what a table without indexes
// or counters yields on our side.
struct SchemaIndexes {
    std::map<std::string, std::set<std::string>> indexes;  // table -> "name=+a;-b[ unique]"
    std::map<std::string, std::string> primary;            // table -> "a;b"
    std::map<std::string, std::set<std::string>> counters; // table -> fields
};

// Indexes and counters as the mysql back end of mdb-schema prints them.
SchemaIndexes schemaIndexes(const std::string& file)
{
    SchemaIndexes out;
    static const std::regex index(R"(^ALTER TABLE `(.*)` ADD (UNIQUE )?INDEX `(.*)` \((.*)\);$)");
    static const std::regex primary(R"(^ALTER TABLE `(.*)` ADD PRIMARY KEY \((.*)\);$)");
    static const std::regex create(R"(^CREATE TABLE `(.*)`$)");
    static const std::regex counter(R"(^\t`(.*)`\t+.*auto_increment.*$)");
    static const std::regex column(R"(`([^`]*)`( DESC)?)");
    // A column line does not name its table, so the name from the last CREATE TABLE line is kept
    // for the counter lines that follow it. The ALTER TABLE lines carry their own table name and
    // do not use it.
    std::string table;
    for (const auto& l : lines(run({"mdb-schema", "--indexes", "--no-relations", file, "mysql"}))) {
        std::smatch m;
        if (std::regex_match(l, m, create)) {
            table = m[1];
        } else if (std::regex_match(l, m, counter)) {
            out.counters[table].insert(m[1]);
        } else if (std::regex_match(l, m, index)) {
            // The column list is copied into a string of its own because the iterator below refers
            // to the text it walks. For a unique index ix on `a`, `b` DESC the loop builds
            // "+a;-b", and the entry becomes "ix=+a;-b unique". This must stay the same form as
            // the one FieldsAndIndexesMatchMdbSchema builds from our index definitions.
            std::string cols = m[4], text;
            for (std::sregex_iterator it(cols.begin(), cols.end(), column), end; it != end; ++it)
                text += std::string(text.empty() ? "" : ";") + ((*it)[2].matched ? "-" : "+") + (*it)[1].str();
            out.indexes[m[1]].insert(m[3].str() + "=" + text + (m[2].matched ? " unique" : ""));
        } else if (std::regex_match(l, m, primary)) {
            // Only the names are kept, as in "a;b"; a DESC is matched by the column pattern but
            // left out, and the test leaves the direction out on our side too.
            std::string cols = m[2], text;
            for (std::sregex_iterator it(cols.begin(), cols.end(), column), end; it != end; ++it)
                text += std::string(text.empty() ? "" : ";") + (*it)[1].str();
            out.primary[m[1]] = text;
        }
    }
    return out;
}

std::string lower(std::string s)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a byte above 0x7F can be in a plain char.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// mdbtools prints a control character of Jet3 text as '?'; Orvane keeps it.
std::string withControlsAsQuestionMarks(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out.push_back('?');
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            // The code points U+0080 to U+009F take two bytes in UTF-8, C2 80 to C2 9F, but stand
            // for one character, so the pair becomes one '?' and the second byte is skipped. C2 A0
            // is outside this range and is kept.
            out.push_back('?');
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Whether our value and the text mdb-export printed for it agree.
::testing::AssertionResult sameValue(const Value& v, const FieldDef& f, const CsvField& theirs)
{
    auto differ = [&](const std::string& ours) {
        return ::testing::AssertionFailure() << "field " << f.name << " (type " << f.type << ", size " << f.size << "): ours " << ours << ", mdb-export "
                                             << (theirs.quoted ? "\"" + theirs.text + "\"" : theirs.text);
    };
    // A null must be an empty field without quotes. A quoted empty field is an empty text and
    // counts as a difference, which is why the failure message shows the quotes as well.
    if (v.isNull()) {
        if (theirs.text.empty() && !theirs.quoted) return ::testing::AssertionSuccess();
        return differ("null");
    }
    switch (v.kind()) {
    case Value::Kind::Boolean:
    case Value::Kind::Integer:
        return toText(v) == theirs.text ? ::testing::AssertionSuccess() : differ(toText(v));
    // The printed text is parsed and the amounts compared, so a different number of decimals in
    // the two texts does not matter.
    case Value::Kind::Currency: {
        Currency c;
        if (parseCurrency(theirs.text, c) && c == v.asCurrency()) return ::testing::AssertionSuccess();
        return differ(toText(v));
    }
    case Value::Kind::Single:
    case Value::Kind::Double: {
        double ours = v.kind() == Value::Kind::Single ? v.asSingle() : v.asDouble();
        double their = std::strtod(theirs.text.c_str(), nullptr);
        // The tolerance grows with the value above 1 and is fixed below it: a Single of 1000 may
        // differ by 0.0001, one of 0.5 by 0.0000001.
        double tolerance = (v.kind() == Value::Kind::Single ? 1e-7 : 1e-15) * std::max(1.0, std::fabs(ours));
        return std::fabs(ours - their) <= tolerance ? ::testing::AssertionSuccess() : differ(toText(v));
    }
    case Value::Kind::DateTime: {
        // mdb-export prints no dates before 1899-12-30.
        if (v.asDateTime().serial < 0) return ::testing::AssertionSuccess();
        DateTime d;
        // The serial counts days, so the difference times 86400 is in seconds. The limit allows
        // one whole second, for fractions that the printed text does not hold, plus a little for
        // rounding in the serial.
        if (parseDateTime(theirs.text, d) && std::fabs(d.serial - v.asDateTime().serial) * 86400.0 < 1.01)
            return ::testing::AssertionSuccess();
        return differ(toText(v));
    }
    case Value::Kind::Text: {
        const std::string& ours = v.asText();
        if (ours == theirs.text || withControlsAsQuestionMarks(ours) == theirs.text) return ::testing::AssertionSuccess();
        // With -b hex, mdb-export prints a Replication ID as the hex of its
        // text, in a form without the dash before the last twelve digits.
        if (f.size == 38) {
            std::string plain;
            for (char c : ours)
                if (c != '-') plain.push_back(c);
            std::string theirsPlain;
            // Each pair of hex digits is one character of the text, so "2D" is a dash. Dashes are
            // left out on both sides, which makes the missing one irrelevant.
            for (std::size_t i = 0; i + 1 < theirs.text.size(); i += 2) {
                char c = static_cast<char>(std::stoi(theirs.text.substr(i, 2), nullptr, 16));
                if (c != '-') theirsPlain.push_back(c);
            }
            if (plain == theirsPlain) return ::testing::AssertionSuccess();
        }
        // mdb-export cuts long memos at its bind buffer (16 KB).
        if (f.type == type::Memo && theirs.text.size() >= 16000 && ours.compare(0, theirs.text.size(), theirs.text) == 0)
            return ::testing::AssertionSuccess();
        return differ("\"" + ours + "\"");
    }
    case Value::Kind::Bytes: {
        // The two characters that hexText puts in front of the digits are cut off, and
        // mdb-export's digits are lowered to match ours.
        std::string ours = hexText(v.asBytes()).substr(2);
        return ours == lower(theirs.text) ? ::testing::AssertionSuccess() : differ(ours);
    }
    default: return differ("?");
    }
}

class JetDifferential : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // A missing sample is a failure while missing tools only skip the test. Both leave SetUp
        // before the file is opened, and gtest then does not run the test body, so the tests can
        // use db_ without checking it.
        if (GetParam().empty()) FAIL() << "a sample file is missing from tests/data/access";
        if (!haveTools()) GTEST_SKIP() << "mdbtools' programs are not installed";
        db_ = engine_.open(GetParam());
    }
    std::vector<std::string> userTables()
    {
        std::vector<std::string> out;
        for (const auto& t : db_->tables())
            if (!t.system) out.push_back(t.name);
        return out;
    }
    Engine engine_;
    // Declared after engine_, so it is destroyed first and the database goes before the engine
    // that opened it.
    std::unique_ptr<Database> db_;
};

TEST_P(JetDifferential, TableListMatchesMdbTables)
{
    // With -S the list includes the system tables and is compared with all of ours; the second
    // run, without it, is compared with userTables and so checks the system flag. Both sides are
    // sorted because the order is not part of the comparison.
    std::vector<std::string> theirs = lines(run({"mdb-tables", "-S", "-1", GetParam()}));
    std::vector<std::string> ours;
    for (const auto& t : db_->tables()) ours.push_back(t.name);
    std::vector<std::string> theirsSorted = theirs;
    std::sort(theirsSorted.begin(), theirsSorted.end());
    std::vector<std::string> oursSorted = ours;
    std::sort(oursSorted.begin(), oursSorted.end());
    EXPECT_EQ(oursSorted, theirsSorted);
    std::vector<std::string> userTheirs = lines(run({"mdb-tables", "-1", GetParam()}));
    std::sort(userTheirs.begin(), userTheirs.end());
    auto userOurs = userTables();
    std::sort(userOurs.begin(), userOurs.end());
    EXPECT_EQ(userOurs, userTheirs) << "system flags differ";
}

TEST_P(JetDifferential, FieldsAndIndexesMatchMdbSchema)
{
    SchemaIndexes theirIndexes = schemaIndexes(GetParam());
    for (const auto& table : userTables()) {
        SCOPED_TRACE(table);
        auto fields = db_->fields(table);
        auto theirs = schemaFields(GetParam(), table);
        // This has to be an ASSERT, as the loop below uses the same index for both lists.
        ASSERT_EQ(fields.size(), theirs.size());
        std::set<std::string> counters;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].name, theirs[i].name);
            if (theirs[i].type == "Replication ID") {
                EXPECT_EQ(fields[i].type, type::Text);
                EXPECT_EQ(fields[i].size, 38);
            } else {
                EXPECT_EQ(expectedTypeName(fields[i]), theirs[i].type) << fields[i].name;
                // Sizes are compared for these two types only. For Text the scale must be 0 on
                // both sides, as mdb-schema prints just one number.
                if (fields[i].type == type::Text || fields[i].type == type::Decimal) {
                    EXPECT_EQ(fields[i].size, theirs[i].size) << fields[i].name;
                    EXPECT_EQ(fields[i].scale, theirs[i].scale) << fields[i].name;
                }
            }
            if (fields[i].isCounter()) counters.insert(fields[i].name);
        }
        EXPECT_EQ(counters, theirIndexes.counters[table]);

        std::set<std::string> ours;
        std::string primary;
        for (const auto& ix : db_->indexes(table)) {
            // mdb-schema prints the primary key without an index name, so it is compared by its
            // fields alone and kept out of the set of named indexes.
            if (ix.primary) {
                EXPECT_TRUE(ix.unique);
                for (const auto& f : ix.fields) primary += (primary.empty() ? "" : ";") + f.name;
                continue;
            }
            ours.insert(ix.name + "=" + ix.fieldText() + (ix.unique ? " unique" : ""));
        }
        EXPECT_EQ(ours, theirIndexes.indexes[table]);
        EXPECT_EQ(primary, theirIndexes.primary[table]);
    }
}

TEST_P(JetDifferential, EveryValueMatchesMdbExport)
{
    for (const auto& table : userTables()) {
        SCOPED_TRACE(table);
        // Both date options get the same format, so a date is printed with its time whichever of
        // the two applies, and sameValue can compare to the second.
        auto csv = parseCsv(run({"mdb-export", "-b", "hex", "-D", "%Y-%m-%d %H:%M:%S", "-T", "%Y-%m-%d %H:%M:%S",
                                 GetParam(), table}));
        ASSERT_FALSE(csv.empty());
        auto rows = db_->openRows(table);
        const auto& fields = rows->fields();
        ASSERT_EQ(csv[0].size(), fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(csv[0][i].text, fields[i].name);
        // Row 0 of the export is the header, so record numbers start at 1. Three records make four
        // rows and n ends at 4; for an empty table n stays 1, the size of an export with only a
        // header.
        std::size_t n = 1;
        for (; !rows->atEnd(); rows->moveNext(), ++n) {
            // Checked before csv[n] is used, since our side may have more records than the export.
            ASSERT_LT(n, csv.size()) << "more records than mdb-export prints";
            ASSERT_EQ(csv[n].size(), fields.size()) << "record " << n;
            for (std::size_t i = 0; i < fields.size(); ++i)
                EXPECT_TRUE(sameValue(rows->value(static_cast<int>(i)), fields[i], csv[n][i])) << "record " << n;
        }
        EXPECT_EQ(n, csv.size()) << "fewer records than mdb-export prints";
    }
}

// The index is passed along with the path because gtest needs a different name for each parameter.
std::string paramName(const ::testing::TestParamInfo<std::string>& info)
{
    return fixtureTestName(info.param, info.index);
}

} // namespace

// Each test above runs once for each path in the list; an empty path stands for a missing sample
// and fails in SetUp.
INSTANTIATE_TEST_SUITE_P(AccessFiles, JetDifferential, ::testing::ValuesIn(accessFixtureParams()), paramName);
