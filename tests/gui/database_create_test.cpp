// Creating a new database from the New Database menu: the Save As dialog's
// settings, the file the engine makes, the upper-case caption, and the
// cancel and failure paths.
#include <QFile>
#include <QFileInfo>

#include "database/close_database.h"
#include "database/create_database.h"
#include "database_window_fixture.h"

namespace orvane::testing {
namespace {

using database::programState;
using platform::ShownBox;

class CreateDatabaseTest : public DatabaseWindowTest {};

TEST_F(CreateDatabaseTest, NewDatabaseIsCreatedAndShownWithItsFileNameInUpperCase)
{
    dialog().fileName = QStringLiteral("left over");
    programState().currentDbFormat = QStringLiteral("dBase IV");
    ui().answerFile(path(QStringLiteral("shop")));  // typed without extension
    main().newDatabase(0);

    const auto files = ui().shownOf(ShownBox::Kind::File);
    ASSERT_EQ(files.size(), 1u);
    const platform::FileDialogRequest& r = *files[0].file;
    EXPECT_EQ(r.kind, platform::FileDialogKind::Save);
    EXPECT_EQ(r.title, "New Database");
    EXPECT_EQ(r.initialFile, "");
    EXPECT_EQ(r.defaultExtension, "mdb");
    EXPECT_FALSE(r.fileMustExist);
    EXPECT_FALSE(r.confirmOverwrite);
    // The Access entries, then the files of Access 2007 and later beside them.
    ASSERT_EQ(r.filters.size(), 3u);
    EXPECT_EQ(r.filters[1].patterns, QStringList{QStringLiteral("*.*")});
    EXPECT_EQ(r.filters[2], (platform::FileFilter{QStringLiteral("Access 2007 and later (*.accdb)"), {QStringLiteral("*.accdb")}}));

    const QString file = path(QStringLiteral("shop.mdb"));
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    EXPECT_EQ(programState().currentDbName, file);
    EXPECT_EQ(programState().currentDbFormat, "dBase IV");  // not changed by a create
    ASSERT_NE(dbForm(), nullptr);
    EXPECT_EQ(dbForm()->windowTitle(), "Database: SHOP.MDB");
    // Only system tables: an empty list with nothing selected.
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(dbForm()->list1()->currentRow(), -1);
    EXPECT_GE(ui().hourglassCount(), 1);
}

TEST_F(CreateDatabaseTest, BothFormatsMakeADatabaseTheEngineOpensAgain)
{
    for (int item : {0, 1}) {
        const QString file = path(QStringLiteral("v%1.mdb").arg(item));
        ui().answerFile(file);
        main().newDatabase(item);
        ASSERT_NE(dbForm(), nullptr) << item;
        EXPECT_TRUE(database::CloseDatabase());
        EXPECT_NO_THROW(programState().engine().open(file.toStdString())) << item;
    }
}

TEST_F(CreateDatabaseTest, CancelLeavesNoDatabase)
{
    ui().cancelFile();
    main().newDatabase(1);
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    expectNoDatabase();
}

TEST_F(CreateDatabaseTest, AnExistingFileIsRefusedByTheEngineAndLeftAsItWas)
{
    const QString file = path(QStringLiteral("old.mdb"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    ui().answerFile(file);
    main().newDatabase(1);
    const auto boxes = ui().shownOf(ShownBox::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith("Could Not Create Database:  \r")) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("already exists"));
    EXPECT_EQ(boxes[0].type, 64);
    EXPECT_EQ(boxes[0].title, "Orvane");
    expectNoDatabase();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");
}

} // namespace
} // namespace orvane::testing
