// Values in the user's own forms: numbers and dates typed in the locale's
// forms are stored as the engine's values, the engine's own forms still
// count first, Currency shows its decimals, a refused value names the
// accepted forms, and a Find condition the language cannot read gets an
// example.
#include "records_test_support.h"

namespace orvane::testing {
namespace {

namespace Answer = platform::Answer;
namespace type = engine::type;

class UserValuesTest : public RecordWindowTest {
protected:
    void SetUp() override
    {
        RecordWindowTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        RecordWindowTest::TearDown();
    }
    // Prices: Price (Currency), Amount (Double), Count (Long), Sold (Date/Time); one record.
    DataForm* openPrices()
    {
        openDatabase({{"Prices",
                       {of("Price", type::Currency), of("Amount", type::Double), of("Count", type::Long),
                        of("Sold", type::DateTime)},
                       {{"3", "1", "1", "2020-01-01"}}}});
        DataForm* f = openTable(QStringLiteral("Prices"));
        EXPECT_NE(f, nullptr);
        ui().clear();
        return f;
    }
    void update(DataForm* f)
    {
        ui().answerMessage(Answer::Yes);  // Commit Changes?
        f->updateBtn()->click();
    }
};

TEST_F(UserValuesTest, LocalFormsAreStoredAsTheEnginesValues)
{
    DataForm* f = openPrices();
    EXPECT_EQ(textBox(f, 0)->text(), "3.00") << "Currency shows its decimals";

    struct Case {
        QString price, amount, count, sold;
        Row stored;
    };
    const Case cases[] = {
        {"12,50", "1.234,5", "1.234", "31.12.24", {"12.5", "1234.5", "1234", "2024-12-31"}},
        {"-0,0001", "2e3", "-7", "31.12.1993 14:30", {"-0.0001", "2000", "-7", "1993-12-31 14:30:00"}},
        // The engine's own forms come first, in every locale.
        {"2.5", "0.25", "42", "2024-03-01", {"2.5", "0.25", "42", "2024-03-01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price.toStdString());
        type(f, 0, c.price);
        type(f, 1, c.amount);
        type(f, 2, c.count);
        type(f, 3, c.sold);
        update(f);
        EXPECT_EQ(ui().messageTexts().size(), 1) << ui().messageTexts().join('|').toStdString();
        EXPECT_EQ(stored("Prices")[0], c.stored);
        ui().clear();
    }
    f->refreshBtn()->click();
    EXPECT_EQ(textBox(f, 0)->text(), "2.50");
}

TEST_F(UserValuesTest, ARefusedValueNamesTheAcceptedForms)
{
    DataForm* f = openPrices();
    type(f, 1, "zwölf");
    type(f, 3, "morgen");
    update(f);
    const QStringList texts = ui().messageTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].contains("'zwölf' is not a number for the field 'Amount'")) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains("1234.5")) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains("1.234,50")) << texts[1].toStdString();
    EXPECT_EQ(stored("Prices")[0], (Row{"3", "1", "1", "2020-01-01"}));

    ui().clear();
    type(f, 1, "1");
    update(f);
    ASSERT_EQ(ui().messageTexts().size(), 2);
    EXPECT_TRUE(ui().messageTexts()[1].contains("is not a date for the field 'Sold'")) << ui().messageTexts()[1].toStdString();
    EXPECT_TRUE(ui().messageTexts()[1].contains("31.12.24")) << ui().messageTexts()[1].toStdString();
}

TEST_F(UserValuesTest, AFindConditionTheLanguageCannotReadShowsAnExample)
{
    DataForm* f = openPrices();
    ui().answerInput(QStringLiteral("Price >"));
    f->findBtn()->click();
    const QStringList texts = ui().messageTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].endsWith(QLatin1Char('\r') + records::kFindExample)) << texts[0].toStdString();

    // A condition that reads but matches nothing still says nothing.
    ui().clear();
    ui().answerInput(QStringLiteral("Price > 100"));
    f->findBtn()->click();
    EXPECT_TRUE(ui().messageTexts().isEmpty());
}

} // namespace
} // namespace orvane::testing
