// The table design window: its layout and size rules, adding fields through
// the add-field dialog (every type, the counter, a failed add keeping the
// dialog), and deleting indexes with the confirmation and its messages.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>

#include "design/add_index_form.h"
#include "design/field_form.h"
#include "design_test_support.h"
#include "engine/value.h"

namespace orvane::testing {
namespace {

using design::FieldForm;
namespace Answer = platform::Answer;
using platform::TwipsRect;

class TableFormTest : public DesignTest {
protected:
    design::TableForm* openStock()
    {
        db().createTable("Stock", {{"Item", engine::type::Text, 40, 0}, {"Qty", engine::type::Long, 4, 0}});
        db().addIndex("Stock", {"ByItem", {{"Item", false}}, false, false});
        db().addIndex("Stock", {"ByQty", {{"Qty", true}}, true, false});
        EXPECT_TRUE(OpenTableDesign(QStringLiteral("Stock")));
        return onlyDesignWindow();
    }
    QStringList indexNames()
    {
        QStringList out;
        for (const engine::IndexDef& i : db().indexes("Stock")) out << QString::fromStdString(i.name);
        return out;
    }
};

TEST_F(TableFormTest, LayoutInTwipsAndTheSizeRules)
{
    design::TableForm* window = openStock();
    ASSERT_NE(window, nullptr);
    QMdiSubWindow* frame = window->mdiFrame();
    ASSERT_NE(frame, nullptr);
    const TwipsRect placed = platform::windowRectTwips(window);
    EXPECT_EQ(placed.top, 330);
    EXPECT_EQ(placed.width, 8475);
    EXPECT_EQ(placed.height, 6075);
    EXPECT_EQ(platform::geometryTwips(window->command1()), (TwipsRect{600, 720, 1215, 375}));
    EXPECT_EQ(platform::geometryTwips(window->command4()), (TwipsRect{600, 3840, 1215, 375}));
    EXPECT_EQ(platform::geometryTwips(window->command5()), (TwipsRect{1800, 3840, 1215, 375}));
    const int inner = platform::clientSizeTwips(window).width();
    for (const platform::Grid* grid : {window->grid1(), window->grid2()}) EXPECT_EQ(platform::geometryTwips(grid).width, inner - 1200);
    EXPECT_EQ(platform::geometryTwips(window->grid1()).height, 1935);
    EXPECT_EQ(platform::geometryTwips(window->grid2()), (TwipsRect{600, 4200, inner - 1200, 1335}));
    EXPECT_FALSE(window->tableName()->isVisible());

    // Shrunk in the normal state: back to 3255 x 6035 twips.
    frame->resize(platform::twipsToPixels(1500), platform::twipsToPixels(2000));
    EXPECT_GE(platform::windowRectTwips(window).width, 3255);
    EXPECT_LT(platform::windowRectTwips(window).width, 3255 + 15);
    EXPECT_GE(platform::windowRectTwips(window).height, 6035);
    EXPECT_LT(platform::windowRectTwips(window).height, 6035 + 15);

    // Maximised: both grids take the inner width less 1200 twips.
    frame->showMaximized();
    const int maxInner = platform::clientSizeTwips(window).width();
    EXPECT_NE(maxInner, inner);  // the MDI area's size, whatever it is
    EXPECT_EQ(platform::geometryTwips(window->grid1()).width, maxInner - 1200);
    EXPECT_EQ(platform::geometryTwips(window->grid2()).width, maxInner - 1200);
    EXPECT_EQ(platform::geometryTwips(window->grid2()).height, 1335);  // heights never change
}

TEST_F(TableFormTest, TheGridsHaveRoomForTheRowsTheyWereDrawnFor)
{
    design::TableForm* window = openStock();
    ASSERT_NE(window, nullptr);
    // The header and four fields in the 1935-twip field grid, the header and
    // two indexes in the 1335-twip index grid (with Qt's default rows they
    // held three and one and a half rows).
    const std::pair<platform::Grid*, int> grids[] = {{window->grid1(), 5}, {window->grid2(), 3}};
    for (const auto& [grid, rows] : grids) {
        EXPECT_GE(grid->viewport()->height() / grid->rowHeight(1), rows) << grid->objectName().toStdString();
        EXPECT_GE(grid->rowHeight(0), grid->fontMetrics().height());
    }
}

TEST_F(TableFormTest, DeleteRightAfterOpeningOffersTheLastIndex)
{
    design::TableForm* window = openStock();
    ASSERT_NE(window, nullptr);
    ui().answerMessage(Answer::Cancel);
    window->command5()->click();
    ASSERT_EQ(ui().messageTexts(), QStringList{"Are You Sure You Want To Delete Index:  \"ByQty\"?"});
    EXPECT_EQ(ui().shown().back().type, platform::MsgType::OkCancel | platform::MsgType::Question);
    EXPECT_EQ(indexNames(), (QStringList{"ByItem", "ByQty"}));  // Cancel: nothing happens
    EXPECT_EQ(column(window->grid2(), 1), (QStringList{"ByItem", "ByQty"}));

    ui().clear();
    ui().answerMessage(Answer::Ok);
    window->command5()->click();
    EXPECT_EQ(indexNames(), QStringList{"ByItem"});
    EXPECT_EQ(column(window->grid2(), 1), QStringList{"ByItem"});
    EXPECT_EQ(ui().messageTexts().size(), 1);

    // The first row, chosen by a click.
    window->grid2()->setCurrentCell(1, 2);
    ui().clear();
    window->command5()->click();  // unscripted: OK
    EXPECT_TRUE(indexNames().isEmpty());
    EXPECT_EQ(window->grid2()->rows(), 2);

    // The empty row of a table without indexes.
    ui().clear();
    window->command5()->click();
    EXPECT_EQ(ui().messageTexts(), QStringList{"No Index Selected:  You must select a index before it can be deleted"});
}

TEST_F(TableFormTest, AnIndexTheEngineCannotDeleteLeavesTheGridUnchanged)
{
    design::TableForm* window = openStock();
    ASSERT_NE(window, nullptr);
    db().deleteIndex("Stock", "ByQty");  // gone behind the window's back
    window->command5()->click();
    const QStringList texts = ui().messageTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Could Not Delete Index:  \"ByQty\r"))) << texts[1].toStdString();
    EXPECT_GT(texts[1].size(), QStringLiteral("Could Not Delete Index:  \"ByQty\r").size());
    EXPECT_EQ(column(window->grid2(), 1), (QStringList{"ByItem", "ByQty"}));
}

TEST_F(TableFormTest, FieldsOfEveryTypeAndACounter)
{
    design::TableForm* window = openStock();
    ASSERT_NE(window, nullptr);
    const QStringList types = {"Boolean", "Byte",   "Integer", "Long Integer", "Currency", "Single",
                               "Double",  "Date/Time", "Text", "Binary",       "Memo"};
    for (int position = 0; position < types.size(); ++position) {
        ui().onModal(enterField(QStringLiteral("F%1").arg(position), position,
                                position == 8 ? QStringLiteral("12abc") : QString(), position == 3));
        window->command1()->click();
    }
    EXPECT_TRUE(ui().messageTexts().isEmpty()) << ui().messageTexts().join("|").toStdString();
    const std::vector<engine::FieldDef> fields = db().fields("Stock");
    ASSERT_EQ(fields.size(), 13u);
    const int codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12};
    for (int i = 0; i < 11; ++i) {
        const engine::FieldDef& f = fields[static_cast<std::size_t>(i + 2)];
        EXPECT_EQ(f.type, codes[i]) << i;
        EXPECT_EQ(f.isCounter(), i == 3) << i;
    }
    EXPECT_EQ(fields[10].size, 12);  // "12abc" counts as 12
    EXPECT_EQ(column(window->grid1(), 2).mid(2, 11), types);
    EXPECT_EQ(window->grid1()->rows(), 15);
    processDeletes();
    EXPECT_EQ(FieldForm::loaded(), nullptr);  // discarded after each add
}

TEST_F(TableFormTest, AddingAFieldLeavesTheIndexGridAlone)
{
    design::TableForm* window = openStock();
    ASSERT_NE(window, nullptr);
    db().addIndex("Stock", {"Third", {{"Item", true}}, false, false});
    ui().onModal(enterField(QStringLiteral("Price"), 4));
    window->command1()->click();
    EXPECT_EQ(window->grid1()->textAt(3, 1), "Price");
    EXPECT_EQ(column(window->grid2(), 1), (QStringList{"ByItem", "ByQty"}));
}

TEST_F(TableFormTest, AFailedAddKeepsTheDialogWithItsEntries)
{
    design::TableForm* window = openStock();
    ASSERT_NE(window, nullptr);
    // A name of blanks passes the dialog; the engine refuses it.
    ui().onModal(enterField(QStringLiteral("   "), 8, QStringLiteral("20")));
    window->command1()->click();
    const QStringList texts = ui().messageTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Error During Add Field Attempt:\r")));
    EXPECT_EQ(texts[1], "Could Not Add Field.");
    processDeletes();
    ASSERT_NE(FieldForm::loaded(), nullptr);
    EXPECT_FALSE(FieldForm::loaded()->isVisible());

    // The next Add shows the same entries; the type list is not filled twice.
    QString nameSeen, sizeSeen;
    int typeSeen = -1, typeCount = 0;
    ui().onModal([&](QWidget* w) {
        auto* dialog = qobject_cast<FieldForm*>(w);
        nameSeen = dialog->text1()->text();
        typeSeen = dialog->combo1()->currentIndex();
        typeCount = dialog->combo1()->count();
        sizeSeen = dialog->text2()->text();
        dialog->text1()->setText(QStringLiteral("Note"));
        dialog->command1()->click();
    });
    window->command1()->click();
    EXPECT_EQ(nameSeen, "   ");
    EXPECT_EQ(typeSeen, 8);
    EXPECT_EQ(sizeSeen, "20");
    EXPECT_EQ(typeCount, 11);
    EXPECT_EQ(fieldNames("Stock"), (QStringList{"Item", "Qty", "Note"}));
}

TEST_F(TableFormTest, CancellingOrClosingTheDialogAddsNothing)
{
    design::TableForm* window = openStock();
    ASSERT_NE(window, nullptr);
    ui().onModal([](QWidget* w) {
        auto* dialog = qobject_cast<FieldForm*>(w);
        dialog->text1()->setText(QStringLiteral("Skipped"));
        dialog->combo1()->setCurrentIndex(0);
        dialog->command2()->click();
    });
    window->command1()->click();
    processDeletes();
    EXPECT_EQ(FieldForm::loaded(), nullptr);

    // A dialog kept from a failed add says "OK" no more once shown again:
    // hidden without a button (as from its frame), it adds nothing.
    ui().onModal(enterField(QStringLiteral("Qty"), 2));  // a field of that name exists
    window->command1()->click();
    ASSERT_EQ(ui().messageTexts().size(), 2);
    ui().clear();
    window->command1()->click();  // unscripted: hidden at once
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    EXPECT_EQ(fieldNames("Stock"), (QStringList{"Item", "Qty"}));
    EXPECT_EQ(window->grid1()->rows(), 11);
}

TEST_F(TableFormTest, AddIndexRefillsTheIndexGridWhateverHappened)
{
    design::TableForm* window = openStock();
    ASSERT_NE(window, nullptr);
    QString tableSeen;
    ui().onModal([&](QWidget* w) {
        auto* dialog = qobject_cast<design::AddIndexForm*>(w);
        ASSERT_NE(dialog, nullptr);
        tableSeen = dialog->cTableName()->text();
        dialog->cIndexName()->setText(QStringLiteral("ByBoth"));
        dialog->cFieldList()->setCurrentRow(0);
        dialog->cAdd(1)->click();
        dialog->cDone()->click();
    });
    window->command4()->click();
    EXPECT_EQ(tableSeen, "Stock");
    EXPECT_EQ(column(window->grid2(), 1), (QStringList{"ByItem", "ByQty", "ByBoth"}));
    EXPECT_EQ(column(window->grid2(), 2).back(), "-Item");

    // Cancelled, yet refilled: an index made elsewhere now shows.
    db().addIndex("Stock", {"Elsewhere", {{"Qty", false}}, false, false});
    window->command4()->click();  // unscripted: closed at once
    EXPECT_EQ(column(window->grid2(), 1).back(), "Elsewhere");
    EXPECT_EQ(window->grid1()->rows(), 11);  // the fields grid is not refilled
}

} // namespace
} // namespace orvane::testing
