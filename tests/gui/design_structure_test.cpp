// The structure display: the type table, the size text's number, the fields
// grid's row counts and cells, the index grid, where the current cell is
// left, and OpenTableDesign's failure leaving no window.
#include "design/field_types.h"
#include "design/structure_display.h"
#include "design_test_support.h"
#include "engine/value.h"

namespace orvane::testing {
namespace {

using design::FieldSizeForType;
using design::FieldTypeName;
using engine::FieldDef;
using engine::IndexDef;

// Each row runs one type code through three functions: its name, its size when 77 is asked for,
// and its size text when the stored size is 50. Printing the code on failure tells which row broke
// the loop.
TEST(FieldTypeTable, NamesAndSizesByCode)
{
    struct Row {
        int code;
        const char* name;
        std::optional<int> newSize;
    };
    // The 77 passed as the wanted size comes back only for code 10; the other named types give a
    // fixed size whatever was asked, and Binary and Memo give 0. No value at all is a different
    // answer from 0: it marks codes 0, 9, 13 and -1, which have no usable type behind them.
    const Row rows[] = {{0, "", std::nullopt},          {1, "Boolean", 1},    {2, "Byte", 1},
                        {3, "Integer", 2},              {4, "Long Integer", 4}, {5, "Currency", 8},
                        {6, "Single", 4},               {7, "Double", 8},     {8, "Date/Time", 8},
                        {9, "<Reserved>", std::nullopt}, {10, "Text", 77},     {11, "Binary", 0},
                        {12, "Memo", 0},                {13, "", std::nullopt}, {-1, "", std::nullopt}};
    for (const Row& r : rows) {
        EXPECT_EQ(FieldTypeName(r.code), QString::fromLatin1(r.name)) << r.code;
        EXPECT_EQ(FieldSizeForType(r.code, 77), r.newSize) << r.code;
        // Code 10 alone gets a size text. Integer, for instance, has size 2 in the table above and
        // still gives an empty string here.
        EXPECT_EQ(design::FieldSizeText(r.code, 50), r.code == 10 ? QStringLiteral("50") : QString()) << r.code;
    }
}

TEST(FieldTypeTable, SizeTextCountsByItsLeadingNumber)
{
    // Leading blanks are skipped, reading stops at the first character that cannot belong to the
    // number, and text without a number counts as 0. So "12abc" gives 12, "  7" gives 7 and "abc"
    // gives 0. A sign and a fraction are kept, and 256 passes unchanged, so this step applies no
    // upper limit of its own.
    const std::pair<const char*, double> cases[] = {
        {"12abc", 12}, {"  7", 7}, {"", 0}, {"abc", 0}, {"255", 255}, {"256", 256}, {"2.5", 2.5},
        {"-3", -3},    {"0", 0},   {" 1 ", 1}, {"99999999999999999999", 1e20}};
    for (const auto& [text, number] : cases) EXPECT_DOUBLE_EQ(design::LeadingNumber(text), number) << text;
    EXPECT_EQ(design::SizeFromText("12abc"), 12);
    EXPECT_EQ(design::SizeFromText("99999999999999999999"), INT_MAX);  // held, never wrapped into range
}

// An engine answer no real table gives: a table without fields, or type
// codes the engine never stores.
class FakeStructure : public design::StructureSource {
public:
    std::vector<FieldDef> fieldList;
    std::vector<IndexDef> indexList;
    // The two flags are separate, so reading fields and reading indexes can be made to fail
    // independently. They may be switched on after a successful fill, which is how a grid with old
    // contents meets a failure.
    bool failFields = false;
    bool failIndexes = false;
    std::vector<FieldDef> fields(const std::string&) override
    {
        if (failFields) engine::fail(engine::ErrorCode::TableNotFound, "There is no table 'Gone'.");
        return fieldList;
    }
    // Fails on every call, whatever the flags say, so each FillIndexGrid that uses this source
    // also proves that a failed refresh does not stop the fill.
    void refreshIndexes(const std::string&) override { engine::fail(engine::ErrorCode::IoError, "ignored"); }
    std::vector<IndexDef> indexes(const std::string&) override
    {
        if (failIndexes) engine::fail(engine::ErrorCode::TableNotFound, "There is no table 'Gone'.");
        return indexList;
    }
};

class StructureDisplayTest : public DesignTest {
protected:
    // Builds a window without OpenTableDesign, so the tests can call the fill functions one at a
    // time. PrepareGrids has to be called here because nothing else on this path sets up the
    // columns and headers.
    design::TableForm* preparedWindow()
    {
        auto* window = new design::TableForm();
        design::PrepareGrids(*window);
        return window;
    }
    void makeTable(const std::string& name, int fieldCount)
    {
        std::vector<FieldDef> fields;
        // Numbering starts at 1 so that field n lands in grid row n, below the header in row 0;
        // the row count test relies on this match.
        for (int i = 1; i <= fieldCount; ++i) fields.push_back({"F" + std::to_string(i), engine::type::Integer, 2, 0});
        db().createTable(name, fields);
    }
};

TEST_F(StructureDisplayTest, GridsArePreparedWithWidthsAndHeaders)
{
    design::TableForm* window = preparedWindow();
    const platform::Grid* fields = window->grid1();
    const platform::Grid* indexes = window->grid2();
    ASSERT_EQ(fields->cols(), 4);
    ASSERT_EQ(indexes->cols(), 5);
    // Column 0 is kept at a width of 1 and its header stays empty; the visible columns start at 1,
    // which is why the tests read cells from column 1 on.
    EXPECT_EQ((std::vector<int>{fields->colWidth(0), fields->colWidth(1), fields->colWidth(2), fields->colWidth(3)}),
              (std::vector<int>{1, 3000, 2000, 2000}));
    EXPECT_EQ((std::vector<int>{indexes->colWidth(0), indexes->colWidth(1), indexes->colWidth(2), indexes->colWidth(3),
                                indexes->colWidth(4)}),
              (std::vector<int>{1, 2000, 3000, 2000, 2000}));
    EXPECT_EQ((QStringList{fields->textAt(0, 1), fields->textAt(0, 2), fields->textAt(0, 3)}),
              (QStringList{"Field Name", "Field Type", "Field Size"}));
    EXPECT_EQ((QStringList{indexes->textAt(0, 1), indexes->textAt(0, 2), indexes->textAt(0, 3), indexes->textAt(0, 4)}),
              (QStringList{"Index Name", "Index Fields", "Unique?", "Primary?"}));
    EXPECT_EQ(fields->textAt(0, 0), "");
}

TEST_F(StructureDisplayTest, FieldGridRowCountsKeepAnEmptyRowBelowTheLastField)
{
    // fields -> rows (the header included)
    const std::pair<int, int> cases[] = {{1, 11}, {9, 11}, {10, 12}, {25, 27}};
    // The row count is the larger of 11 and the field count plus 2, for the header and one empty
    // row. 9 fields need exactly 11, so the minimum still holds; 10 fields need 12, the first case
    // to go past it.
    for (const auto& [count, rows] : cases) {
        // All cases share one database, so each count needs a table name of its own.
        const std::string table = "T" + std::to_string(count);
        makeTable(table, count);
        design::TableForm* window = preparedWindow();
        ASSERT_TRUE(design::FillFieldGrid(*window, QString::fromStdString(table)));
        const platform::Grid* grid = window->grid1();
        EXPECT_EQ(grid->rows(), rows) << count;
        EXPECT_EQ(grid->textAt(count, 1), QStringLiteral("F%1").arg(count)) << count;
        EXPECT_EQ(grid->textAt(count + 1, 1), "") << count;
        // The current cell is the last one written.
        EXPECT_EQ(grid->row(), count);
        // The size column counts as written even when its text is empty, as it is for these
        // Integer fields.
        EXPECT_EQ(grid->col(), 3);
    }
}

TEST_F(StructureDisplayTest, FieldCellsShowNameTypeAndTextSizeOnly)
{
    db().createTable("Mixed", {{"Title", engine::type::Text, 50, 0},
                               {"Count", engine::type::Integer, 2, 0},
                               {"Notes", engine::type::Memo, 0, 0},
                               {"Id", engine::type::Long, 4, engine::attr::Counter}});
    design::TableForm* window = preparedWindow();
    ASSERT_TRUE(design::FillFieldGrid(*window, QStringLiteral("Mixed")));
    const platform::Grid* grid = window->grid1();
    // Five rows are compared for four fields, so the row below the last field is checked as empty
    // too.
    EXPECT_EQ(column(grid, 1).mid(0, 5), (QStringList{"Title", "Count", "Notes", "Id", ""}));
    EXPECT_EQ(column(grid, 2).mid(0, 5), (QStringList{"Text", "Integer", "Memo", "Long Integer", ""}));
    // Only the Text field shows its size. Count and Id have sizes 2 and 4 in their definitions,
    // yet their cells stay empty.
    EXPECT_EQ(column(grid, 3).mid(0, 5), (QStringList{"50", "", "", "", ""}));
}

TEST_F(StructureDisplayTest, ReservedAndUnknownCodesFromTheEngine)
{
    FakeStructure source;
    // The complex fields of Access files show their kind.
    source.fieldList = {{"Fixed", 9, 16, 0},
                        {"Zero", 0, 0, 0},
                        {"Thirteen", 13, 0, 0},
                        {"Photos", engine::type::Memo, 0, engine::attr::Attachment},
                        {"Tags", engine::type::Memo, 0, engine::attr::MultiValued}};
    design::TableForm* window = preparedWindow();
    ASSERT_TRUE(design::FillFieldGrid(*window, QStringLiteral("Odd"), nullptr, source));
    // The last two fields are both stored as Memo; the attribute decides the shown type before the
    // type code does. Codes 0 and 13 give an empty type cell but still take a row.
    EXPECT_EQ(column(window->grid1(), 2).mid(0, 5), (QStringList{"<Reserved>", "", "", "Attachment", "Multi-valued"}));
    // The first field carries a size of 16 and still shows none, because its code is not Text.
    EXPECT_EQ(column(window->grid1(), 3).mid(0, 5), (QStringList{"", "", "", "", ""}));
}

TEST_F(StructureDisplayTest, RefillEmptiesOldCellsAndNoFieldsLeavesOnlyTheHeader)
{
    FakeStructure source;
    // Twelve fields make 14 rows, more than the minimum of 11. The refill with none must therefore
    // both drop rows and clear the ten data rows that remain, all of which held "Old".
    source.fieldList.resize(12, FieldDef{"Old", engine::type::Text, 5, 0});
    design::TableForm* window = preparedWindow();
    ASSERT_TRUE(design::FillFieldGrid(*window, QStringLiteral("T"), nullptr, source));
    ASSERT_EQ(window->grid1()->rows(), 14);
    source.fieldList.clear();
    ASSERT_TRUE(design::FillFieldGrid(*window, QStringLiteral("T"), nullptr, source));
    EXPECT_EQ(window->grid1()->rows(), 11);
    EXPECT_EQ(column(window->grid1(), 1).join(QString()), "");
    EXPECT_EQ(window->grid1()->textAt(0, 1), "Field Name");
}

TEST_F(StructureDisplayTest, FailedFillsLeaveTheGridAsItWasAndSayWhy)
{
    FakeStructure source;
    source.fieldList = {{"Kept", engine::type::Text, 5, 0}};
    source.indexList = {{"ByKept", {{"Kept", false}}, false, false}};
    design::TableForm* window = preparedWindow();
    // Both grids are filled first so that there is something to lose; on empty grids the later
    // checks could not tell a kept grid from a cleared one.
    ASSERT_TRUE(design::FillFieldGrid(*window, QStringLiteral("T"), nullptr, source));
    ASSERT_TRUE(design::FillIndexGrid(*window, QStringLiteral("T"), nullptr, source));  // a failed refresh is ignored
    source.failFields = source.failIndexes = true;
    database::EngineFailure failure;
    EXPECT_FALSE(design::FillFieldGrid(*window, QStringLiteral("Gone"), &failure, source));
    EXPECT_EQ(failure.number, static_cast<int>(engine::ErrorCode::TableNotFound));
    EXPECT_EQ(failure.text, "There is no table 'Gone'.");
    EXPECT_FALSE(design::FillIndexGrid(*window, QStringLiteral("Gone"), &failure, source));
    EXPECT_EQ(window->grid1()->textAt(1, 1), "Kept");
    EXPECT_EQ(window->grid2()->textAt(1, 1), "ByKept");
    EXPECT_TRUE(ui().messageTexts().isEmpty());  // the caller reports
}

TEST_F(StructureDisplayTest, IndexGridHasOneRowPerIndexOrOneEmptyRow)
{
    db().createTable("People", {{"Id", engine::type::Long, 4, 0},
                                {"Last Name", engine::type::Text, 30, 0},
                                {"Born", engine::type::DateTime, 8, 0}});
    design::TableForm* window = preparedWindow();
    ASSERT_TRUE(design::FillIndexGrid(*window, QStringLiteral("People")));
    // Unlike the fields grid there is no minimum of 11 rows: the header and a single empty row are
    // all that a table without indexes gets.
    EXPECT_EQ(window->grid2()->rows(), 2);
    EXPECT_EQ(column(window->grid2(), 1), QStringList{""});

    db().addIndex("People", {"PrimaryKey", {{"Id", false}}, true, true});
    db().addIndex("People", {"ByName", {{"Last Name", false}, {"Born", true}}, false, false});
    db().addIndex("People", {"ByBorn", {{"Born", true}}, true, false});
    ASSERT_TRUE(design::FillIndexGrid(*window, QStringLiteral("People")));
    const platform::Grid* grid = window->grid2();
    EXPECT_EQ(grid->rows(), 4);
    EXPECT_EQ(column(grid, 1), (QStringList{"PrimaryKey", "ByName", "ByBorn"}));
    // Each field is prefixed with "-" when its flag is true and "+" when it is false, and the
    // parts are joined with ";" in index order. ByName holds Last Name with false and Born with
    // true, which gives "+Last Name;-Born".
    EXPECT_EQ(column(grid, 2), (QStringList{"+Id", "+Last Name;-Born", "-Born"}));
    EXPECT_EQ(column(grid, 3), (QStringList{"Unique", "Duplicates OK", "Unique"}));
    EXPECT_EQ(column(grid, 4), (QStringList{"Primary", "Not Primary", "Not Primary"}));
    // The fill leaves the current cell in the last index's row. The delete button's tests depend
    // on this: pressed right after opening, it offers the last index.
    EXPECT_EQ(grid->row(), 3);
    EXPECT_EQ(grid->col(), 4);

    // Back to none: the one empty row holds no text of the earlier fill.
    for (const char* name : {"PrimaryKey", "ByName", "ByBorn"}) db().deleteIndex("People", name);
    ASSERT_TRUE(design::FillIndexGrid(*window, QStringLiteral("People")));
    EXPECT_EQ(grid->rows(), 2);
    EXPECT_EQ((QStringList{grid->textAt(1, 1), grid->textAt(1, 2), grid->textAt(1, 3), grid->textAt(1, 4)}),
              (QStringList{"", "", "", ""}));
}

TEST_F(StructureDisplayTest, OpenTableDesignShowsAFilledWindow)
{
    db().createTable("Stock", {{"Item", engine::type::Text, 40, 0}, {"Qty", engine::type::Long, 4, 0}});
    db().addIndex("Stock", {"ByItem", {{"Item", false}}, false, false});
    db().addIndex("Stock", {"ByQty", {{"Qty", true}}, false, false});
    ASSERT_TRUE(OpenTableDesign(QStringLiteral("Stock")));
    design::TableForm* window = onlyDesignWindow();
    // onlyDesignWindow gives null unless exactly one design window is loaded, so this also shows
    // that the call opened no extra one.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Table: Stock");
    EXPECT_EQ(window->tableName()->text(), "Stock");
    EXPECT_EQ(window->tag(), "Table");
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->mdiFrame(), nullptr);
    EXPECT_EQ(column(window->grid1(), 1).mid(0, 2), (QStringList{"Item", "Qty"}));
    EXPECT_EQ(column(window->grid2(), 1), (QStringList{"ByItem", "ByQty"}));

    // A second call opens a second window on the same table.
    ASSERT_TRUE(OpenTableDesign(QStringLiteral("Stock")));
    EXPECT_EQ(designWindows().size(), 2u);
}

TEST_F(StructureDisplayTest, OpenTableDesignOnAnUnreadableTableLeavesNoWindow)
{
    EXPECT_FALSE(OpenTableDesign(QStringLiteral("Nowhere")));
    processDeletes();
    EXPECT_TRUE(designWindows().empty());
    ASSERT_EQ(ui().messageTexts().size(), 1);
    // Only the fixed first part is compared; what follows the carriage return is left open, so a
    // change in that wording does not break the test.
    EXPECT_TRUE(ui().messageTexts().front().startsWith(QStringLiteral("Could Not Open Table:\r")));
    EXPECT_EQ(ui().shown().back().type, platform::MsgType::Information);

    // Through the database window: its own message follows.
    ui().clear();
    // The name is put into the list by hand because no such table exists; selecting it lets
    // designTable run into the same failure from the user's side.
    dbForm()->list1()->addItem(QStringLiteral("Nowhere"));
    dbForm()->list1()->setCurrentRow(0);
    dbForm()->designTable();
    processDeletes();
    EXPECT_TRUE(designWindows().empty());
    // The first message comes from OpenTableDesign and the second from the database window, in
    // that order. The count holds only because the earlier messages were cleared before this part.
    ASSERT_EQ(ui().messageTexts().size(), 2);
    EXPECT_EQ(ui().messageTexts().back(), "Could Not Open Table Design Window.");
}

} // namespace
} // namespace orvane::testing
