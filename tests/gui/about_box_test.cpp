// The about box: its texts and places in twips, the grey background, the
// horizontal centring, and every way it closes.
#include "shell/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "gui_fixture.h"
#include "platform/twips.h"

namespace orvane::testing {
namespace {

using platform::TwipsRect;
using shell::AboutBox;

// Puts a fresh about box on screen for each check and compares it with fixed texts, twip geometry
// and closing rules. showBox waits for exposure, so size, position and focus have settled before a
// test reads them. Boxes are held by QPointer because closing one may also delete it. closesOn
// builds on showBox and gives each action its own box, so one outcome cannot affect the next; the
// other tests delete their box themselves.
class AboutBoxTest : public GuiTest {
protected:
    QPointer<AboutBox> showBox()
    {
        QPointer<AboutBox> box = new AboutBox();
        box->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.data()));
        return box;
    }
    // True when the box closed (and was discarded) after `act`.
    bool closesOn(const std::function<void(AboutBox*)>& act)
    {
        QPointer<AboutBox> box = showBox();
        act(box.data());
        // The action may already have destroyed the box, so the null test has to come before
        // isVisible. This is read before the pending deletes run, which keeps closing and
        // discarding apart: a box that merely hides gives closed true and discarded false, hence
        // false overall.
        const bool closed = !box || !box->isVisible();
        processDeletes();
        const bool discarded = box.isNull();
        // Removes a box that stayed open; once it is discarded, data() is null and delete does
        // nothing.
        delete box.data();
        return closed && discarded;
    }
};

TEST_F(AboutBoxTest, TextsPlacesAndLook)
{
    QPointer<AboutBox> box = showBox();
    EXPECT_EQ(box->windowTitle(), "About Orvane..");
    EXPECT_EQ(platform::clientSizeTwips(box), QSize(5025, 2145));
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_FALSE(box->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_FALSE(box->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(box->tag().isEmpty());
    EXPECT_TRUE(platform::forms().contains(box));

    struct Expected {
        QString name;
        QString text;
        TwipsRect place;
    };
    const std::vector<Expected> labels{
        {"LAB_1", "Pellbrook Software", {1320, 360, 2532, 264}},
        {"LAB_2", "Orvane", {1200, 840, 2892, 216}},
        {"Label1", "Version 1.10", {1320, 1080, 2532, 216}},
    };
    // Twips round to whole pixels: compare within one pixel.
    auto near = [](const TwipsRect& a, const TwipsRect& b) {
        // One pixel at 96 dpi is 1440 / 96 = 15 twips.
        return std::abs(a.left - b.left) <= 15 && std::abs(a.top - b.top) <= 15 &&
               std::abs(a.width - b.width) <= 15 && std::abs(a.height - b.height) <= 15;
    };
    for (const Expected& e : labels) {
        QLabel* label = box->label(e.name);
        // Stops the test here, since the lines below dereference the label.
        ASSERT_NE(label, nullptr) << e.name.toStdString();
        EXPECT_EQ(label->text(), e.text);
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
        EXPECT_TRUE(near(platform::geometryTwips(label), e.place)) << e.name.toStdString();
    }
    QLabel* icon = box->label(QStringLiteral("PIC_Icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_TRUE(near(platform::geometryTwips(icon), {480, 240, 480, 600}));

    QPushButton* ok = box->okayButton();
    EXPECT_EQ(ok->text(), "&OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_TRUE(near(platform::geometryTwips(ok), {2040, 1560, 1080, 360}));
    EXPECT_EQ(box->focusWidget(), ok);
    delete box.data();
}

TEST_F(AboutBoxTest, CentredHorizontallyAtItsDesignedHeight)
{
    // Half the free width, rounded down: (19200 - 5025) / 2 = 7087.5 gives 7087, and (9600 - 5025)
    // / 2 = 2287.5 gives 2287.
    EXPECT_EQ(AboutBox::centredLeft(19200, 5025), 7087);
    EXPECT_EQ(AboutBox::centredLeft(9600, 5025), 2287);
    QPointer<AboutBox> box = showBox();
    const QRect screen = box->screen()->geometry();
    const QRect frame = box->frameGeometry();
    EXPECT_LE(std::abs((frame.left() - screen.left()) - (screen.width() - frame.width()) / 2), 1);
    // The top is a fixed distance and does not depend on the screen's height: 2565 twips are 171
    // pixels at 96 dpi.
    EXPECT_EQ(frame.top() - screen.top(), platform::twipsToPixels(2565));
    delete box.data();
}

TEST_F(AboutBoxTest, ClosesOnOkEnterEscapeACharacterOrAClickOnTheBox)
{
    EXPECT_TRUE(closesOn([](AboutBox* b) { b->okayButton()->click(); }));
    EXPECT_TRUE(closesOn([](AboutBox* b) { QTest::keyClick(b->okayButton(), Qt::Key_Return); }));
    // Keys go to the button because it holds the focus when the box opens, so it receives them
    // before the box does.
    EXPECT_TRUE(closesOn([](AboutBox* b) { QTest::keyClick(b->okayButton(), Qt::Key_Escape); }));
    EXPECT_TRUE(closesOn([](AboutBox* b) { QTest::keyClick(b->okayButton(), Qt::Key_Q); }));
    EXPECT_TRUE(closesOn([](AboutBox* b) { QTest::keyClick(b, Qt::Key_Escape); }));
    // The point lies on bare background: 5 pixels are 75 twips at 96 dpi, while the leftmost
    // control, the icon, starts at 480.
    EXPECT_TRUE(closesOn([](AboutBox* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5)); }));
    EXPECT_TRUE(closesOn([](AboutBox* b) {  // a click on a label is a click on the box
        QLabel* label = b->label(QStringLiteral("LAB_2"));
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    }));
    // Keys that type nothing leave it open.
    EXPECT_FALSE(closesOn([](AboutBox* b) { QTest::keyClick(b->okayButton(), Qt::Key_Shift); }));
    EXPECT_FALSE(closesOn([](AboutBox* b) { QTest::keyClick(b->okayButton(), Qt::Key_F1); }));
}

} // namespace
} // namespace orvane::testing
