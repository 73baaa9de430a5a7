// Files that Orvane writes are read the same by python3-dbfread and Perl's
// XBase module; files that Perl's XBase writes are read correctly by Orvane.
#include <gtest/gtest.h>

#include "engine/datetime.h"
#include "engine/error.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

Value date(int y, int m, int d) { return Value::dateTime(DateTime{static_cast<double>(daysFromCivil(y, m, d))}); }

struct Dialect {
    const char* kind;
    const char* ini;
    const char* encoding;  // the code page the table records, as the judges name it
};

// A table of every type the dialect stores, with edits and a deletion.
void writeSample(Database& db, const Dialect& d)
{
    std::vector<FieldDef> fields = {{"NAME", type::Text, 12, 0}, {"QTY", type::Long, 0, 0},
                                    {"PRICE", type::Currency, 0, 0}, {"RATIO", type::Double, 0, 0},
                                    {"OK", type::Boolean, 0, 0}, {"DAY", type::DateTime, 0, 0},
                                    {"NOTE", type::Memo, 0, 0}};
    bool binary = std::string(d.kind) != "dBase III";
    if (binary) fields.push_back({"PIC", type::Binary, 0, 0});
    db.createTable("sample", fields);
    auto rows = db.openRows("sample");
    std::string accents = std::string(d.encoding) == "cp866" ? "Привет" : std::string(d.encoding) == "cp1250" ? "Žluťoučký" : "Café Ñandú";
    const std::vector<std::vector<Value>> records = {
        {Value::text(accents), Value::integer(-42), Value::text("19.99"), Value::real(0.125), Value::boolean(true),
         date(2024, 2, 29), Value::text("first memo\r\nline two " + accents)},
        {Value::text("gone"), Value::integer(1), Value(), Value(), Value::boolean(false), Value(), Value::text("x")},
        {Value::text(""), Value(), Value::real(-5), Value::real(-1234.5), Value(), date(1901, 1, 1), Value()},
    };
    for (const auto& r : records) {
        rows->addNew();
        for (std::size_t i = 0; i < r.size(); ++i) rows->setValue(static_cast<int>(i), r[i]);
        if (binary) rows->setValue(7, Value::bytes({0, 1, 0x1A, 0xFF, 'P', 'N', 'G'}));
        rows->update();
    }
    rows->moveFirst();
    rows->moveNext();
    rows->deleteCurrent();
    rows->moveNext();
    rows->edit();
    rows->setValue(6, Value::text(std::string(1500, 'z')));  // a memo that moves to new blocks
    rows->update();
}

const Dialect dialects[] = {
    {"dBase III", "", "cp437"},
    {"dBase IV", "[xBase]\nDBaseCodePage=866\n", "cp866"},
    {"FoxPro 2.0", "[xBase]\nFoxProCodePage=1250\n", "cp1250"},
    {"FoxPro 2.5", "", "cp1252"},
};

} // namespace

TEST(XbaseJudges, WhatOrvaneWritesDbfreadAndPerlXBaseReadTheSame)
{
    bool python = havePython(), perl = havePerlXBase();
    if (!python && !perl) GTEST_SKIP() << "neither python3-dbfread nor Perl's XBase is installed";
    for (const auto& d : dialects) {
        SCOPED_TRACE(d.kind);
        TempDir dir;
        auto o = openDir(dir.name(), d.kind, d.ini);
        writeSample(*o.db, d);
        auto rows = o.db->openRows("sample");
        ASSERT_EQ(dumpRows(*rows).size(), 2u);
        std::string file = (dir.path() / "sample.dbf").string();
        if (python) {
            JudgeTable t = dbfread(file);  // the judge's own reading of the code page byte
            ASSERT_EQ(t.error, "");
            EXPECT_EQ(compareRows(*rows, t), "");
        }
        if (perl) {
            JudgeTable t = perlXBase(file, d.encoding);
            ASSERT_EQ(t.error, "");
            EXPECT_EQ(compareRows(*rows, t), "");
        }
    }
}

TEST(XbaseJudges, WhatPerlXBaseWritesOrvaneReads)
{
    if (!havePerlXBase()) GTEST_SKIP() << "Perl's XBase is not installed";
    TempDir dir;
    std::string script =
        "use XBase; my $t = XBase->create(name => '" + (dir.path() / "perl.dbf").string() +
        "', memofile => '" + (dir.path() / "perl.dbt").string() + "', version => 3,"
        " field_names => ['NAME','QTY','PRICE','OK','DAY','NOTE'], field_types => ['C','N','N','L','D','M'],"
        " field_lengths => [10,5,8,1,8,10], field_decimals => [0,0,2,0,0,0]) or die XBase->errstr;"
        " $t->set_record(0, 'alpha', 12, 3.25, 1, '20010203', 'memo one');"
        " $t->set_record(1, 'beta', -7, undef, 0, undef, undef);"
        " $t->set_record(2, 'gamma', 1, 1, 1, '19991231', 'memo three');"
        " $t->delete_record(1); $t->close;";
    int rc = -1;
    std::string out = run("perl -e " + shellQuote(script) + " 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    auto o = openDir(dir.name());
    auto rows = o.db->openRows("perl");
    EXPECT_FALSE(rows->readOnly()) << rows->readOnlyReason();
    EXPECT_EQ(dumpRows(*rows), (std::vector<std::string>{"alpha|12|3.25|1|2001-02-03|memo one",
                                                         "gamma|1|1|1|1999-12-31|memo three"}));
    // And Orvane's edit of Perl's file reads back in Perl.
    rows->moveFirst();
    rows->edit();
    rows->setValue(5, Value::text("memo one, longer than it was before the edit"));
    rows->update();
    JudgeTable t = perlXBase((dir.path() / "perl.dbf").string(), "cp437");
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(compareRows(*rows, t), "");
}
