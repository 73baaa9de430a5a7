// Key expressions of index tags: the key each yields for a record, its type
// and length, FOR conditions, and the reasons for what cannot be evaluated.
#include <gtest/gtest.h>

#include "engine/error.h"
#include "engine/xbase/index/julian_day.h"
#include "engine/xbase/index/key_expression.h"

using namespace orvane::engine;
using namespace orvane::engine::xbase;
using namespace orvane::engine::xbase::index;

namespace {

std::vector<FieldDescriptor> fields()
{
    // NAME C(10), QTY N(8,2), DAY D, OK L, CODE C(4), MEMO M(10)
    std::vector<FieldDescriptor> f(6);
    f[0] = {"NAME", 'C', 10, 0, 1};
    f[1] = {"QTY", 'N', 8, 2, 11};
    f[2] = {"DAY", 'D', 8, 0, 19};
    f[3] = {"OK", 'L', 1, 0, 27};
    f[4] = {"CODE", 'C', 4, 0, 28};
    f[5] = {"NOTE", 'M', 10, 0, 32};
    return f;
}

std::string record(const std::string& name, const std::string& qty, const std::string& day, char ok,
                   const std::string& code, bool deleted = false)
{
    auto pad = [](std::string s, std::size_t n, bool right) {
        if (s.size() < n) s = right ? std::string(n - s.size(), ' ') + s : s + std::string(n - s.size(), ' ');
        return s;
    };
    return std::string(1, deleted ? '*' : ' ') + pad(name, 10, false) + pad(qty, 8, true) + pad(day, 8, false) +
           std::string(1, ok) + pad(code, 4, false) + std::string(10, ' ');
}

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

} // namespace

TEST(KeyExpression, KeysTypesAndLengths)
{
    const std::string r = record("smith", "-12.5", "19991231", 'T', "ab");
    const std::string blanks = record("", "", "", '?', "");
    struct Case {
        const char* expr;
        KeyType type;
        int length;
        std::string key;         // text of the key for `r`
        double number = 0;
    };
    const Case cases[] = {
        {"NAME", KeyType::Character, 10, "smith     "},
        {"name", KeyType::Character, 10, "smith     "},
        {"FIELD->NAME", KeyType::Character, 10, "smith     "},
        {"people->Name", KeyType::Character, 10, "smith     "},
        {"UPPER(NAME)+CODE", KeyType::Character, 14, "SMITH     ab  "},
        {"CODE+DTOS(DAY)", KeyType::Character, 12, "ab  19991231"},
        {"DTOC(DAY,1)", KeyType::Character, 8, "19991231"},
        {"VAL(' 12.5x')", KeyType::Numeric, 8, "12.50", 12.5},
        {"STR(QTY)", KeyType::Character, 10, "       -13"},
        {"STR(QTY,8,2)", KeyType::Character, 8, "  -12.50"},
        {"STR(QTY,4,2)", KeyType::Character, 4, " -13"},  // fewer decimals to fit (padded to the key length)
        {"STR(QTY,2)", KeyType::Character, 2, "**"},
        {"SUBSTR(NAME,2,3)", KeyType::Character, 3, "mit"},
        {"SUBSTR(NAME,4)", KeyType::Character, 7, "th     "},
        {"LEFT(NAME,2)+RIGHT(CODE,3)", KeyType::Character, 5, "smb  "},
        {"TRIM(NAME)+CODE", KeyType::Character, 14, "smithab       "},
        {"NAME-CODE", KeyType::Character, 14, "smithab       "},
        {"ALLTRIM('  x ')+'y'", KeyType::Character, 5, "xy   "},
        {"IIF(OK,NAME,CODE)", KeyType::Character, 10, "smith     "},
        {"IIF(QTY<0,'neg','pos')", KeyType::Character, 3, "neg"},
        {"QTY", KeyType::Numeric, 8, "-12.50", -12.5},
        {"QTY+1", KeyType::Numeric, 8, "-11.50", -11.5},
        {"DAY", KeyType::Date, 8, "19991231", 2451544},
        {"DAY+1", KeyType::Date, 8, "20000101", 2451545},
        {"OK", KeyType::Logical, 1, "T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        KeyExpression e(c.expr, fields(), "people");
        EXPECT_EQ(e.shape().type, c.type);
        EXPECT_EQ(e.shape().length, c.length);
        Key k = e.evaluate(bytes(r));
        EXPECT_EQ(k.text, c.type == KeyType::Character && c.key.size() < std::size_t(c.length)
                              ? c.key + std::string(c.length - c.key.size(), ' ') : c.key);
        EXPECT_EQ(k.number, c.number);
        e.evaluate(bytes(blanks));  // blank fields evaluate, never throw
    }
    Key blankDate = KeyExpression("DAY", fields(), "t").evaluate(bytes(blanks));
    EXPECT_TRUE(blankDate.blank);
    EXPECT_EQ(blankDate.text, "        ");
    EXPECT_EQ(blankDate.number, 0);
    EXPECT_EQ(KeyExpression("DTOS(DAY)", fields(), "t").evaluate(bytes(blanks)).text, "        ");
    Key blankNumber = KeyExpression("QTY", fields(), "t").evaluate(bytes(blanks));
    EXPECT_TRUE(blankNumber.blank);
    EXPECT_EQ(blankNumber.number, 0);
    // Keys are cut or padded to the length the file stores.
    EXPECT_EQ(KeyExpression("NAME", fields(), "t").evaluate(bytes(r), 3).text, "smi");
    // A malformed stored number reads as far as it is a number.
    EXPECT_EQ(KeyExpression("QTY", fields(), "t").evaluate(bytes(record("", "44529c", "", 'F', ""))).number, 44529);
}

TEST(KeyExpression, Conditions)
{
    const std::string r = record("smith", "5", "19991231", 'F', "ab");
    const std::string gone = record("smith", "5", "19991231", 'F', "ab", true);
    struct Case {
        const char* expr;
        bool expected;
    };
    const Case cases[] = {
        {"QTY > 4", true},
        {"QTY >= 5 .AND. QTY <= 5", true},
        {"QTY # 5 .OR. .NOT. OK", true},
        {"!OK", true},
        {"NAME = 'smi'", true},          // SET EXACT OFF: up to the right side's length
        {"NAME == 'smi'", false},
        {"NAME = ''", true},
        {"'mit' $ NAME", true},
        {"CODE <> 'ab'", false},
        {"DAY = {12/31/1999}", true},
        {"DAY > {^1999-12-30}", true},
        {"DAY = {}", false},
        {"UPPER(NAME) = 'SMITH' .AND. .T.", true},
        {".NOT. DELETED()", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        KeyExpression e(c.expr, fields(), "t");
        EXPECT_EQ(e.shape().type, KeyType::Logical);
        EXPECT_EQ(e.test(bytes(r)), c.expected);
    }
    EXPECT_FALSE(KeyExpression(".NOT. DELETED()", fields(), "t").test(bytes(gone)));
}

TEST(KeyExpression, WhatCannotBeEvaluatedSaysWhy)
{
    struct Case {
        const char* expr;
        const char* reason;
    };
    const Case cases[] = {
        {"MYFUNC(NAME)", "MYFUNC() is not one Orvane evaluates"},
        {"DTOC(DAY)", "DTOC() without the argument 1 depends on the program's date setting"},
        {"NOPE", "no field 'NOPE'"},
        {"OTHER->NAME", "'OTHER' is not this table's alias"},
        {"NOTE", "type M"},
        {"NAME+QTY", "does not join these types"},
        {"STR(QTY,CODE)", "needs a number written out"},
        {"UPPER(QTY)", "needs text, not a number"},
        {"(NAME", "expected \")\""},
        {"NAME NAME", "unexpected 'NAME'"},
        {"'open", "not closed"},
        {"M->X", "'M' is not this table's alias"},
        {"NAME = 3", "different types"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        try {
            KeyExpression e(c.expr, fields(), "t");
            ADD_FAILURE() << "compiled";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::NotYetSupported);
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(KeyExpression, JulianDays)
{
    EXPECT_EQ(julianDay(1970, 1, 1), 2440588);
    EXPECT_EQ(julianDay(2000, 3, 1), 2451605);
    EXPECT_EQ(dtosOfJulianDay(2451605), "20000301");
    EXPECT_EQ(dtosOfJulianDay(0), "        ");
    EXPECT_EQ(numberText(-0.001, 2), "0.00");
}
