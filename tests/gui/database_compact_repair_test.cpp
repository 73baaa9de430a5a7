// Compact and Repair from the File menu: the dialogs and their order, the
// same-file loop, cancels, silent success and the engine's text alone on
// failure; neither touches the open database.
#include <QFile>
#include <QFileInfo>

#include "database/close_database.h"
#include "database/compact_repair.h"
#include "database_window_fixture.h"

namespace orvane::testing {
namespace {

using database::programState;
using platform::ShownBox;

// Runs Compact and Repair through the main window with every file dialog answered in advance, then
// checks the requests, the messages and the files left on disk. Answers are used up in the order
// they were queued, so that order is the order of dialogs a test expects. fileRequests turns the
// recorded boxes into the settings of each dialog, and notADatabase and damagedDatabase supply
// files that make the engine fail or lose records. Results are read back by opening files again,
// not from the commands, which report success by staying silent.
class CompactRepairTest : public DatabaseWindowTest {
protected:
    // Copies the requests out, so they stay usable after ui().clear(). The const_cast lets this
    // const helper call ui().
    std::vector<platform::FileDialogRequest> fileRequests() const
    {
        std::vector<platform::FileDialogRequest> out;
        for (const ShownBox& b : const_cast<CompactRepairTest*>(this)->ui().shownOf(ShownBox::Kind::File))
            out.push_back(*b.file);
        return out;
    }
    // The file object closes at the end of the function, which flushes the text before the caller
    // uses the path.
    QString notADatabase()
    {
        const QString file = path(QStringLiteral("junk.mdb"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("no database here");
        return file;
    }
};

TEST_F(CompactRepairTest, CompactWritesTheTargetSilently)
{
    const QString source = makeDatabase(QStringLiteral("from.mdb"), {"Sales"});
    // The first answer goes to the From dialog, the second to the To dialog.
    ui().answerFile(source);
    ui().answerFile(path(QStringLiteral("to")));  // the default extension completes it
    main().compactDatabase();

    const auto requests = fileRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, platform::FileDialogKind::Open);
    EXPECT_EQ(requests[0].title, "Database to Compact From");
    EXPECT_TRUE(requests[0].fileMustExist);
    EXPECT_EQ(requests[1].kind, platform::FileDialogKind::Save);
    EXPECT_EQ(requests[1].title, "Database to Compact To");
    // The To dialog starts blank although a source was just chosen; keeping that name would
    // propose the one target that is not allowed.
    EXPECT_EQ(requests[1].initialFile, "");
    EXPECT_FALSE(requests[1].fileMustExist);
    EXPECT_FALSE(requests[1].confirmOverwrite);
    EXPECT_EQ(requests[1].defaultExtension, "mdb");

    EXPECT_TRUE(ui().messageTexts().isEmpty());
    EXPECT_GE(ui().hourglassCount(), 1);
    // Opening the result proves that a usable database was written, and under the completed name
    // to.mdb.
    auto copy = programState().engine().open(path(QStringLiteral("to.mdb")).toStdString());
    ASSERT_EQ(copy->tables().size() > 0, true);
    bool found = false;
    // Searches by name because the copy may list other tables besides Sales.
    for (const auto& t : copy->tables()) found = found || t.name == "Sales";
    EXPECT_TRUE(found);
    expectNoDatabase();
}

TEST_F(CompactRepairTest, SameTargetIsAskedAgainUntilCancelled)
{
    const QString source = makeDatabase(QStringLiteral("same.mdb"), {"A"});
    ui().answerFile(source);
    ui().answerFile(source);
    // Ends the loop. The sequence is From, To with the same file, the message, To again, cancel:
    // three dialogs and one message.
    ui().cancelFile();
    main().compactDatabase();
    EXPECT_EQ(ui().messageTexts(), QStringList{"The FROM and the TO databases may not be the same database"});
    const auto requests = fileRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].title, "Database to Compact To");
    EXPECT_EQ(requests[2].initialFile, "");
    EXPECT_EQ(dialog().fileName, "");
}

TEST_F(CompactRepairTest, SameFileUnderAnotherNameReachesTheEngine)
{
    const QString source = makeDatabase(QStringLiteral("twice.mdb"), {"A"});
    const QString link = path(QStringLiteral("link.mdb"));
    // A symbolic link gives one file two different paths.
    ASSERT_TRUE(QFile::link(source, link));
    ui().answerFile(source);
    ui().answerFile(link);
    main().compactDatabase();
    // The texts differ, so no same-file message: the engine refuses instead.
    const QStringList messages = ui().messageTexts();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("cannot be compacted into itself")) << messages[0].toStdString();
    // With no answer left over and a single message, the command ended at the engine's refusal and
    // did not go back to the To dialog.
    EXPECT_EQ(ui().unusedAnswers(), 0);
}

TEST_F(CompactRepairTest, CompactFailureShowsTheEnginesTextAlone)
{
    const QString source = makeDatabase(QStringLiteral("src.mdb"), {"A"});
    // The To dialog asks no overwrite question, so an existing target gets as far as the engine,
    // which refuses it.
    const QString taken = makeDatabase(QStringLiteral("taken.mdb"), {});
    ui().answerFile(source);
    ui().answerFile(taken);
    main().compactDatabase();
    const auto boxes = ui().shownOf(ShownBox::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("already exists")) << boxes[0].text.toStdString();
    // Other messages put a heading and a carriage return before the engine's text, as in "Could
    // Not Delete Table:\r"; none here means the text stands alone.
    EXPECT_FALSE(boxes[0].text.contains('\r'));
    EXPECT_EQ(boxes[0].type, 64);
    EXPECT_EQ(fileRequests().size(), 2u);  // a failure ends the command
}

TEST_F(CompactRepairTest, CancelledFirstDialogsEndQuietly)
{
    // One cancel per command is enough: two requests in total show that Compact did not go on to
    // its To dialog.
    ui().cancelFile();
    main().compactDatabase();
    ui().cancelFile();
    main().repairDatabase();
    const auto requests = fileRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) EXPECT_EQ(r.initialFile, "");  // right after start
    EXPECT_TRUE(ui().messageTexts().isEmpty());
}

TEST_F(CompactRepairTest, RepairIsSilentOnSuccessAndShowsTheEnginesTextOnFailure)
{
    const QString good = makeDatabase(QStringLiteral("good.mdb"), {"A"});
    ui().answerFile(good);
    main().repairDatabase();
    const auto requests = fileRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Database to Repair");
    EXPECT_EQ(requests[0].kind, platform::FileDialogKind::Open);
    EXPECT_TRUE(requests[0].fileMustExist);
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    EXPECT_GE(ui().hourglassCount(), 1);

    ui().clear();
    // The file exists, so it passes the dialog's must-exist rule and the failure comes from the
    // engine.
    ui().answerFile(notADatabase());
    main().repairDatabase();
    const QStringList messages = ui().messageTexts();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("not a database")) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains('\r'));
}

// A native database of 3000 records with one page in the middle of the
// table overwritten, so that a repair saves most records and loses some.
QString damagedDatabase(const QString& file)
{
    {
        auto db = programState().engine().create(file.toStdString(), ";LANGID=0x0809;CP=1252;COUNTRY=0", 0);
        db->createTable("T", {{"Name", 10, 60, 0}});
        // The creating connection is closed before the same file is opened again for rows.
        db->close();
    }
    auto rows = programState().engine().openRows(file.toStdString(), {}, "T");
    rows->beginAppends();
    for (int i = 0; i < 3000; ++i) {
        rows->addNew();
        // The padding makes the records wide enough to fill many pages. The longest value, "name
        // 2999" plus 40 letters, has 49 characters and stays under the 60 in the column's
        // definition.
        rows->setValue(0, engine::Value::text("name " + std::to_string(i) + std::string(40, 'x')));
        rows->update();
    }
    rows->endAppends();
    // Releases the rows before the file is changed directly, so the engine no longer holds it
    // while its bytes are overwritten.
    rows.reset();
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The page size is read from the file as two bytes, high byte first: 0x10 and 0x00 give 4096.
    // The uchar casts matter because a plain char may be negative from 0x80 up, which would spoil
    // the sum.
    const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    // Evaluated left to right, so each division rounds down and the result is the start of a page:
    // with 4096-byte pages and 101 of them, 101 / 2 = 50 and the offset is 204800. Damage across a
    // page boundary would hit two pages instead of one.
    const qsizetype middle = bytes.size() / pageSize / 2 * pageSize;
    // readAll left the position at the end of the file, where a write would append instead of
    // overwrite.
    f.seek(middle);
    f.write(QByteArray(pageSize, '\xff'));
    return file;
}

TEST_F(CompactRepairTest, LossyRepairSaysWhatItSavedAndLostAndKeepsTheOriginal)
{
    const QString file = damagedDatabase(path(QStringLiteral("shop.mdb")));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Taken before the repair rewrites the file, so the kept copy can be compared byte for byte
    // with the damaged original.
    const QByteArray damaged = in.readAll();
    in.close();

    ui().answerFile(file);
    main().repairDatabase();

    // The copy stands beside the original, with .before-repair put in front of the extension.
    const QString kept = path(QStringLiteral("shop.before-repair.mdb"));
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), damaged);
    const QStringList messages = ui().messageTexts();
    ASSERT_EQ(messages.size(), 1);
    // The fixed heading comes first and a carriage return separates it from the details; the test
    // for '\n' below makes sure no other line break gets in.
    EXPECT_TRUE(messages[0].startsWith(database::kRepairLostSomething + '\r')) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(" records saved")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("could not be")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(kept)) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains('\n'));
    EXPECT_EQ(ui().shownOf(ShownBox::Kind::Message)[0].type, platform::MsgType::Exclamation);

    // It showed that it was working, and closed its progress window.
    EXPECT_GE(ui().hourglassCount(), 1);
    ASSERT_FALSE(ui().progressReports().empty());
    EXPECT_EQ(ui().progressReports().front().title, "Repair Database");
    EXPECT_EQ(ui().progressReports().back().phase, "Repairing");
    // The last report must be complete, so the bar does not stop short when the repair ends.
    EXPECT_EQ(ui().progressReports().back().fraction, 1.0);
    EXPECT_FALSE(ui().progressOpen());
    // The hourglass must be undone as well, or the program would go on looking busy.
    EXPECT_EQ(ui().mousePointer(), platform::MousePointer::Default);

    // The rebuilt file opens; repairing it again finds nothing and says nothing.
    ui().clear();
    ui().answerFile(file);
    main().repairDatabase();
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    // Looks for the name a second copy would take while the first still exists. Its absence means
    // that a repair without losses keeps no copy.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("shop.before-repair-2.mdb"))));
}

TEST_F(CompactRepairTest, TheOpenDatabaseStaysOpenWhenItsFileIsRepaired)
{
    const QString file = makeDatabase(QStringLiteral("open.mdb"), {"A"});
    ui().answerFile(file);
    main().openDatabase(QStringLiteral("Access"));
    ASSERT_NE(dbForm(), nullptr);
    // The dialog is preset with the opened file's name.
    ui().answerFile(file);
    main().repairDatabase();
    // The last request is Repair's; the one before it came from opening the database.
    EXPECT_EQ(fileRequests().back().initialFile, file);
    const QStringList messages = ui().messageTexts();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("open")) << messages[0].toStdString();
    // The refused repair must leave both the current name and the window as they were.
    EXPECT_EQ(programState().currentDbName, file);
    EXPECT_NE(dbForm(), nullptr);
}

} // namespace
} // namespace orvane::testing
