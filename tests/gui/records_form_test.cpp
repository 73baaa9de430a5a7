// The record window's construction: opened from the database window, its
// caption, rows and value controls by field type, the window height and
// scroll bar for 1, 10, 11 and more fields, the resize layout's whole rows,
// scrolling by whole rows, and a load that fails.
#include "records/record_layout.h"
#include "records_test_support.h"

namespace orvane::testing {
namespace {

using platform::TwipsRect;
namespace L = records::layout;

class RecordFormTest : public RecordWindowTest {
protected:
    // The frame's height beyond the client area, as the window measures it.
    static int frameOf(DataForm* f) { return f->chromeHeight() - L::kStripsHeight; }
    static int outerHeight(DataForm* f) { return platform::windowRectTwips(f).height; }
    static int rowsTop(DataForm* f) { return records::placedTwips(f->cFields()).top; }
    // Drags the frame to a height in twips, as the user's resize does.
    static void dragHeight(DataForm* f, int twips)
    {
        QMdiSubWindow* frame = f->mdiFrame();
        frame->resize(frame->width(), platform::twipsToPixels(twips));
    }
};

TEST_F(RecordFormTest, OneFieldWindowHasOneRowNoScrollBarAndTheTablesCaption)
{
    openDatabase({{"City List", {text("City")}, {{"Leeds"}}}});
    DataForm* f = openTable(QStringLiteral("City List"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(f->windowTitle(), file_.toUpper() + " : CITY LIST");
    EXPECT_TRUE(f->mdiFrame() && f->mdiFrame()->isVisible());
    EXPECT_EQ(ui().mousePointer(), platform::MousePointer::Default);
    EXPECT_GE(ui().hourglassCount(), 1);

    // The Qt frame is the platform's: 420 twips at 96 dpi (24 + 4 pixels).
    EXPECT_EQ(frameOf(f), 420);
    // 1 x 350 + 1500 = 1850, cut to whole rows: chrome + 350.
    EXPECT_EQ(f->windowHeight(), f->chromeHeight() + 350);
    EXPECT_NEAR(outerHeight(f), f->chromeHeight() + 350, kOnePixel);
    EXPECT_NEAR(platform::windowRectTwips(f).width, 8475, kOnePixel);
    EXPECT_TRUE(f->cScrollBar()->isHidden());

    EXPECT_EQ(f->fieldCount(), 1);
    EXPECT_EQ(f->fieldName(0)->text(), "CITY:");
    EXPECT_EQ(f->fieldControl(0), f->fieldDataTemplate());
    EXPECT_EQ(f->fieldControl(0)->accessibleName(), "City");
    EXPECT_EQ(records::placedTwips(f->fieldControl(0)), (TwipsRect{1679, 0, 3250, 285}));
    EXPECT_EQ(rowsTop(f), 630);
    EXPECT_EQ(f->fieldAreaTop(), 630);
    EXPECT_EQ(records::placedTwips(f->fieldValueLabel()).left, 1679);
    EXPECT_EQ(shown(f), (Row{"Leeds"}));
    EXPECT_EQ(f->statusText(), "Editing Record");
    EXPECT_EQ(f->fieldAccessState(), "Enabled");

    // The status strip sits at the bottom of the client area, across it.
    const QRect strip = f->statBox()->geometry();
    EXPECT_NEAR(strip.bottom() + 1, f->height(), 1);
    EXPECT_EQ(strip.width(), f->width());
    EXPECT_EQ(f->data1()->width(), strip.width());
}

TEST_F(RecordFormTest, TenFieldsShowTenRowsWithoutScrollBarElevenScroll)
{
    openDatabase({{"Ten", textFields(10), {}}, {"Eleven", textFields(11), {}}});
    DataForm* ten = openTable(QStringLiteral("Ten"));
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->windowHeight(), ten->chromeHeight() + 3500);
    EXPECT_NEAR(platform::windowRectTwips(ten).width, 8475, kOnePixel);
    EXPECT_TRUE(ten->cScrollBar()->isHidden());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(records::placedTwips(ten->fieldName(i)).top, 350 * i);
        EXPECT_EQ(records::placedTwips(ten->fieldControl(i)).top, 350 * i);
    }
    EXPECT_EQ(records::placedTwips(ten->cFields()).height, 1065 + 9 * 350);

    DataForm* eleven = openTable(QStringLiteral("Eleven"));
    ASSERT_NE(eleven, nullptr);
    EXPECT_EQ(eleven->windowHeight(), eleven->chromeHeight() + 3500);
    EXPECT_EQ(eleven->windowWidth(), 8475 + 260);
    records::FieldScrollBar* bar = eleven->cScrollBar();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->min(), 630);
    EXPECT_EQ(bar->max(), 280);
    EXPECT_EQ(bar->barValue(), 630);
    EXPECT_EQ(records::placedTwips(eleven->cFields()).width, 8735 - 260);
    // The bar runs from the header down to the status strip.
    EXPECT_EQ(records::placedTwips(bar).top + records::placedTwips(bar).height,
              records::placedTwips(eleven->statBox()).top);
    EXPECT_EQ(records::placedTwips(bar).left, 8735 - 360);

    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->barValue(), 280);
    EXPECT_EQ(rowsTop(eleven), 280);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);  // never beyond the maximum
    EXPECT_EQ(bar->barValue(), 280);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(rowsTop(eleven), 630);
}

TEST_F(RecordFormTest, PageClicksMoveTenRowsAndAReleasedThumbStopsOnAWholeRow)
{
    openDatabase({{"Wide", textFields(25), {}}});
    DataForm* f = openTable(QStringLiteral("Wide"));
    ASSERT_NE(f, nullptr);
    records::FieldScrollBar* bar = f->cScrollBar();
    EXPECT_EQ(bar->max(), 630 - 25 * 350 + 3500);  // -4620
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(rowsTop(f), 630 - 3500);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar->barValue(), -4620);
    EXPECT_EQ(rowsTop(f), -4620);
    // Between two rows the area stops at the boundary nearer the origin.
    bar->setBarValue(630 - 500);
    EXPECT_EQ(rowsTop(f), 630 - 350);
    bar->setBarValue(630 - 349);
    EXPECT_EQ(rowsTop(f), 630);
}

TEST_F(RecordFormTest, ResizingKeepsWholeRowsAndResetsTheScrollRange)
{
    openDatabase({{"Eleven", textFields(11), {}}, {"Two", textFields(2), {}}});
    DataForm* f = openTable(QStringLiteral("Eleven"));
    ASSERT_NE(f, nullptr);
    const int chrome = f->chromeHeight();

    dragHeight(f, 3000);  // cut to four whole rows
    EXPECT_EQ(f->windowHeight(), chrome + 4 * 350);
    EXPECT_EQ(f->cScrollBar()->max(), 630 + 4 * 350 - 3850);  // -1820
    EXPECT_NEAR(f->statBox()->geometry().bottom() + 1, f->height(), 1);

    dragHeight(f, 1000);  // below the strips: raised to them, no row shown
    EXPECT_EQ(f->windowHeight(), chrome);
    EXPECT_EQ(f->cScrollBar()->max(), 630 - 3850);

    // Heights already on a whole row stay, also below the strips' height.
    dragHeight(f, chrome - 350);
    EXPECT_NEAR(f->windowHeight(), chrome - 350, kOnePixel);

    // A window with few fields gets its scroll bar only when rows are cut off.
    DataForm* two = openTable(QStringLiteral("Two"));
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->cScrollBar()->isHidden());
    dragHeight(two, chrome + 400);
    EXPECT_EQ(two->windowHeight(), chrome + 350);
    EXPECT_FALSE(two->cScrollBar()->isHidden());
    EXPECT_EQ(two->cScrollBar()->max(), 630 + 350 - 700);
    dragHeight(two, chrome + 800);
    EXPECT_TRUE(two->cScrollBar()->isHidden());
}

TEST_F(RecordFormTest, MinimizingAndRestoringMovesNoRow)
{
    openDatabase({{"Eleven", textFields(11), {}}});
    DataForm* f = openTable(QStringLiteral("Eleven"));
    ASSERT_NE(f, nullptr);
    f->cScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const int height = f->windowHeight();
    f->mdiFrame()->showMinimized();
    EXPECT_EQ(rowsTop(f), 280);
    f->mdiFrame()->showNormal();
    EXPECT_EQ(rowsTop(f), 280);
    EXPECT_EQ(f->windowHeight(), height);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(records::placedTwips(f->fieldControl(i)).top, 350 * i);
}

TEST_F(RecordFormTest, ValueControlsFollowTheFieldTypes)
{
    using namespace engine::type;
    openDatabase({{"Types",
                   {of("Flag", Boolean), of("B", Byte), of("I", Integer), of("L", Long), of("C", Currency),
                    of("S", Single), of("D", Double), of("When", DateTime), text("T"), of("Pic", Binary),
                    of("Notes", Memo)},
                   {}},
                  {"Pictures", {of("Photo", Binary), text("Title")}, {}}});
    DataForm* f = openTable(QStringLiteral("Types"));
    ASSERT_NE(f, nullptr);
    // A first Boolean field uses the design-time check box, moved up to row 0.
    EXPECT_EQ(f->fieldControl(0), f->fieldCheckTemplate());
    EXPECT_EQ(records::placedTwips(f->fieldControl(0)), (TwipsRect{1679, 0, 850, 330}));
    const int widths[] = {850, 650, 900, 1100, 1800, 1800, 2200, 2000, 3250, 3250, 3250};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(records::placedTwips(f->fieldControl(i)).width, widths[i]) << i;
        EXPECT_EQ(records::placedTwips(f->fieldControl(i)).top, 350 * i) << i;
    }
    EXPECT_NE(checkBox(f, 0), nullptr);
    EXPECT_NE(pictureBox(f, 9), nullptr);
    EXPECT_NE(textBox(f, 10), nullptr);
    EXPECT_EQ(records::placedTwips(f->fieldControl(9)).height, 282);

    DataForm* p = openTable(QStringLiteral("Pictures"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->fieldControl(0), p->fieldPictureTemplate());
    EXPECT_EQ(records::placedTwips(p->fieldControl(0)), (TwipsRect{1679, 0, 3250, 282}));
    EXPECT_EQ(records::placedTwips(p->fieldControl(1)).top, 350);
}

TEST(RecordLayoutRules, ReservedAndUnknownTypeCodesGetAWideTextBox)
{
    for (int code : {9, 0, 13, 42, -1}) {
        EXPECT_EQ(L::valueControlFor(code), L::ValueControl::TextBox) << code;
        EXPECT_EQ(L::fieldControlWidth(code), 3250) << code;
    }
    // Heights below the strips are raised, except those a whole number of
    // rows below them, which stay.
    EXPECT_EQ(L::snappedHeight(1000, 1340), 1340);
    EXPECT_EQ(L::snappedHeight(990, 1340), 990);
    EXPECT_EQ(L::snappedHeight(3000, 1340), 2740);
    EXPECT_EQ(L::snappedHeight(1850, 1340), 1690);
}

TEST_F(RecordFormTest, AReservedTypeNineFieldGetsATextBox)
{
    openDatabase({{"Odd", {text("Name"), of("Raw", engine::type::Binary)}, {}}});
    // Recorded as type 9 in the file's own field list, as another program
    // may have left it.
    ASSERT_EQ(std::system(("sqlite3 '" + file_.toStdString() +
                           "' \"UPDATE MSysFields SET TypeCode=9 WHERE FieldName='Raw'\"").c_str()),
              0);
    database::programState().currentDb->refreshTables();
    DataForm* f = openTable(QStringLiteral("Odd"));
    ASSERT_NE(f, nullptr);
    ASSERT_NE(textBox(f, 1), nullptr);
    EXPECT_EQ(records::placedTwips(f->fieldControl(1)).width, 3250);
}

TEST_F(RecordFormTest, AFieldNameWithBlanksIsLabelledInCapitalsAndBoundUnchanged)
{
    openDatabase({{"Orders", {text("Order Date"), text("R&D")}, {{"1994-03-01", "x"}}}});
    DataForm* f = openTable(QStringLiteral("Orders"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fieldName(0)->text(), "ORDER DATE:");
    EXPECT_EQ(f->fieldName(1)->text(), "R&&D:");  // shown as R&D:, no access key
    EXPECT_EQ(f->fieldControl(0)->accessibleName(), "Order Date");
    EXPECT_EQ(shown(f), (Row{"1994-03-01", "x"}));
}

TEST_F(RecordFormTest, AFailedLoadShowsTheEnginesTextAndClosesTheWindow)
{
    openDatabase({{"Gone", {text("Name")}, {}}});
    // Deleted behind the window's back: the table is still listed.
    database::programState().currentDb->deleteTable("Gone");
    const int loaded = platform::forms().count();
    EXPECT_EQ(openTable(QStringLiteral("Gone")), nullptr);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].second, 0);
    EXPECT_TRUE(messages()[0].first.contains("Gone")) << messages()[0].first.toStdString();
    EXPECT_EQ(platform::forms().count(), loaded);
    EXPECT_EQ(ui().mousePointer(), platform::MousePointer::Default);
}

TEST_F(RecordFormTest, OpenGivesANewWindowEachTime)
{
    openDatabase({{"People", {text("Name")}, {{"Ann"}}}});
    DataForm* a = openTable(QStringLiteral("People"));
    DataForm* b = openTable(QStringLiteral("People"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->data1()->rows(), b->data1()->rows());
    EXPECT_EQ(a->data1()->firstButton()->accessibleName(), "First Record");
    EXPECT_EQ(a->data1()->previousButton()->accessibleName(), "Previous Record");
    EXPECT_EQ(a->data1()->nextButton()->accessibleName(), "Next Record");
    EXPECT_EQ(a->data1()->lastButton()->accessibleName(), "Last Record");
}

} // namespace
} // namespace orvane::testing
