// Find through an index gives the record a plain scan gives, over many
// conditions on tags of text (upper-case and exact keys), numbers and dates,
// with deleted records and records changed after the index was made.
#include <gtest/gtest.h>

#include <random>

#include "engine/datetime.h"
#include "engine/error.h"
#include "engine/expr/condition.h"
#include "engine/xbase/index/index_file.h"
#include "index_test_support.h"
#include "xbase_test_support.h"

using namespace xbase_test;
using namespace orvane::engine::xbase::index;

namespace {

void emptyNdx(const fs::path& dir, const std::string& stem, const std::string& expression, KeyType type, int length)
{
    xbase_test::emptyNdx((dir / (stem + ".ndx")).string(), expression, type, length);
}

// The bookmark of the first record in record order that the condition matches, by a plain scan.
std::string scanned(RowSet& rows, const std::string& condition)
{
    auto c = expr::parseCondition(condition, rows.fields());
    std::string found = "none";
    rows.forEachRecord([&](const Record& r) {
        if (!expr::matches(*c, r.values)) return true;
        found = r.key;
        return false;
    });
    return found;
}

std::string foundBy(RowSet& rows, const std::string& condition)
{
    rows.findFirst(condition);
    return rows.noMatch() ? "none" : rows.bookmark();
}

} // namespace

TEST(XbaseIndexFind, FindThroughAnIndexAnswersAsTheScanDoes)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase III");
    o.db->createTable("t", {{"NAME", type::Text, 8, 0}, {"CODE", type::Text, 4, 0}, {"QTY", type::Integer, 0, 0},
                            {"PRICE", type::Double, 0, 0}, {"DAY", type::DateTime, 0, 0}});
    emptyNdx(dir.path(), "BYNAME", "UPPER(NAME)", KeyType::Character, 8);
    emptyNdx(dir.path(), "BYCODE", "CODE", KeyType::Character, 4);
    emptyNdx(dir.path(), "BYQTY", "T->QTY", KeyType::Numeric, 8);
    emptyNdx(dir.path(), "BYPRICE", "PRICE", KeyType::Numeric, 8);
    emptyNdx(dir.path(), "BYDAY", "DAY", KeyType::Numeric, 8);
    std::string inf = "NDX1=BYNAME.NDX\r\nNDX2=BYCODE.NDX\r\nNDX3=BYQTY.NDX\r\nNDX4=BYPRICE.NDX\r\nNDX5=BYDAY.NDX\r\n";
    writeBytes(dir.path() / "t.inf", {inf.begin(), inf.end()});
    auto rows = o.db->openRows("t");
    ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
    std::mt19937 rng(3);
    const char* names[] = {"smith", "Smith", "SMITH", "lee", "Lee", "Müller", "o'hara", ""};
    rows->beginAppends();
    for (int i = 0; i < 600; ++i) {
        rows->addNew();
        rows->setValue(0, Value::text(names[rng() % 8]));
        if (rng() % 5) rows->setValue(1, Value::text(std::to_string(rng() % 60)));
        if (rng() % 7) rows->setValue(2, Value::integer(static_cast<int>(rng() % 41) - 20));
        rows->setValue(3, Value::real(static_cast<double>(rng() % 200) / 8));
        if (rng() % 6) rows->setValue(4, Value::dateTime(DateTime{static_cast<double>(daysFromCivil(2000, 1, 1 + rng() % 20))}));
        rows->update();
    }
    rows->endAppends();
    // Deleted records and changed keys.
    for (int i = 0; i < 80; ++i) {
        try {
            rows->setBookmark(std::to_string(1 + rng() % 600));
        } catch (const Error&) {
            continue;  // deleted already
        }
        if (i % 2) {
            rows->deleteCurrent();
        } else {
            rows->edit();
            rows->setValue(2, Value::integer(static_cast<int>(rng() % 41) - 20));
            rows->setValue(0, Value::text(names[rng() % 8]));
            rows->update();
        }
    }
    const char* conditions[] = {
        "NAME = 'smith'", "NAME = 'SMITH'", "name = 'lee' And QTY > 3", "QTY > 3 And NAME = 'LEE'",
        "NAME = 'o''hara'", "NAME = ''", "NAME = 'nobody'", "NAME = 'toolongforit'", "NAME = 'Müller'",
        "CODE = '42'", "CODE = '7'", "CODE = '99'",
        "QTY = 5", "QTY = -20", "QTY > 15", "QTY >= 20", "QTY < -18", "QTY <= -10", "5 < QTY", "QTY Between 3 And 5",
        "QTY Between 5 And 3", "QTY = 2.5", "QTY > 100",
        "PRICE = 12.5", "PRICE < 0.5", "PRICE >= 24.875",
        "DAY = #2000-01-05#", "DAY > #2000-01-18#", "DAY < #2000-01-03 12:00#", "DAY >= #1/20/2000#",
        "DAY = #2000-01-05 10:00#", "DAY Between #2000-01-04# And #2000-01-04#",
        "NAME = 'smith' Or QTY = 1", "Not QTY = 1", "QTY Is Null", "DAY Is Null And QTY = 3",
    };
    for (const char* c : conditions) {
        SCOPED_TRACE(c);
        EXPECT_EQ(foundBy(*rows, c), scanned(*rows, c));
    }
    // The seek goes through the tag: emptied behind the row set's back, it finds nothing.
    ASSERT_NE(scanned(*rows, "QTY = 5"), "none");
    emptyNdx(dir.path(), "BYQTY", "T->QTY", KeyType::Numeric, 8);
    EXPECT_EQ(foundBy(*rows, "QTY = 5"), "none");
    EXPECT_NE(foundBy(*rows, "QTY + 0 = 5"), "none");
}
