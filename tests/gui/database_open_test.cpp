// Opening databases through the Open Database menu: the file dialog's
// settings, the caption and name rules of each kind, cancels and the engine's
// errors, and the command line's file.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QLabel>

#include "database/close_database.h"
#include "database/directory_lists.h"
#include "database/open_database.h"
#include "database/open_db_form.h"
#include "database_window_fixture.h"

namespace orvane::testing {
namespace {

using database::programState;
using platform::ShownBox;

class OpenDatabaseTest : public DatabaseWindowTest {};

TEST_F(OpenDatabaseTest, AccessOpenShowsTheFullPathAndTheUserTables)
{
    const QString file = makeDatabase(QStringLiteral("shop.mdb"), {"Sales", "MSysX", "msysy", "AMSysX", "MSY"});
    ui().answerFile(file);
    main().openDatabase(QStringLiteral("Access"));

    const auto files = ui().shownOf(ShownBox::Kind::File);
    ASSERT_EQ(files.size(), 1u);
    const platform::FileDialogRequest& r = *files[0].file;
    EXPECT_EQ(r.kind, platform::FileDialogKind::Open);
    EXPECT_EQ(r.title, "Open Database");
    EXPECT_EQ(r.defaultExtension, "mdb");
    EXPECT_EQ(r.initialFile, "");
    EXPECT_TRUE(r.fileMustExist);
    // The Access entries, then the files of Access 2007 and later beside them.
    ASSERT_EQ(r.filters.size(), 3u);
    EXPECT_EQ(r.filters[1].patterns, QStringList{QStringLiteral("*.*")});
    EXPECT_EQ(r.filters[2], (platform::FileFilter{QStringLiteral("Access 2007 and later (*.accdb)"), {QStringLiteral("*.accdb")}}));
    EXPECT_EQ(r.filters[0], (platform::FileFilter{QStringLiteral("Access (*.mdb)"), {QStringLiteral("*.mdb")}}));

    EXPECT_TRUE(ui().messageTexts().isEmpty());
    EXPECT_EQ(programState().currentDbFormat, "Access");
    EXPECT_EQ(programState().currentDbName, file);
    ASSERT_NE(dbForm(), nullptr);
    EXPECT_EQ(dbForm()->windowTitle(), "Database: " + file);
    EXPECT_TRUE(dbForm()->isVisible());
    EXPECT_EQ(listed(), (QStringList{"AMSysX", "MSY", "Sales"}));  // the engine's order
    EXPECT_EQ(dbForm()->list1()->currentRow(), 0);
    EXPECT_GE(ui().hourglassCount(), 1);
    EXPECT_EQ(ui().mousePointer(), platform::MousePointer::Default);
}

TEST_F(OpenDatabaseTest, OpeningAnotherDatabaseClosesTheFirstWithItsWindows)
{
    const QString first = makeDatabase(QStringLiteral("one.mdb"), {"A"});
    const QString second = makeDatabase(QStringLiteral("two.mdb"), {"B"});
    ui().answerFile(first);
    main().openDatabase(QStringLiteral("Access"));
    QPointer<catalogue::DbForm> firstWindow = dbForm();
    QPointer<TestForm> record = new TestForm();
    ui().answerFile(second);
    main().openDatabase(QStringLiteral("Access"));
    EXPECT_FALSE(platform::forms().contains(firstWindow));
    EXPECT_FALSE(platform::forms().contains(record));
    EXPECT_EQ(programState().currentDbName, second);
    EXPECT_EQ(listed(), QStringList{"B"});
}

TEST_F(OpenDatabaseTest, CancelledDialogsEndSilentlyButTheFormatIsKept)
{
    for (const char* format : {"Access", "Btrieve"}) {
        ui().cancelFile();
        main().openDatabase(QString::fromLatin1(format));
        EXPECT_EQ(programState().currentDbFormat, format);
    }
    ui().onModal([](QWidget* w) { static_cast<database::OpenDBForm*>(w)->cancel(); });
    main().openDatabase(QStringLiteral("FoxPro 2.5"));
    EXPECT_EQ(programState().currentDbFormat, "FoxPro 2.5");
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    expectNoDatabase();
}

TEST_F(OpenDatabaseTest, EngineErrorsAreShownAfterTheFixedPrefix)
{
    const QString text = path(QStringLiteral("notes.mdb"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("These are notes, not a database.\n");
    }
    const QString dictionary = path(QStringLiteral("file.ddf"));
    QFile::copy(text, dictionary);

    struct Case {
        const char* format;
        QString answer;
        const char* engineWords;
    };
    const Case cases[] = {
        {"Access", text, "is not a database"},
        {"Btrieve", dictionary, "Btrieve"},
    };
    for (const Case& c : cases) {
        ui().clear();
        ui().answerFile(c.answer);
        main().openDatabase(QString::fromLatin1(c.format));
        const auto boxes = ui().shownOf(ShownBox::Kind::Message);
        ASSERT_EQ(boxes.size(), 1u) << c.format;
        EXPECT_TRUE(boxes[0].text.startsWith("Could Not Open Database:\r")) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(QString::fromLatin1(c.engineWords))) << boxes[0].text.toStdString();
        EXPECT_EQ(boxes[0].type, 64);
        EXPECT_EQ(boxes[0].title, "Orvane");
        expectNoDatabase();
    }
    // The Btrieve dialog's own settings.
    const auto dialogs = ui().shownOf(ShownBox::Kind::File);
    const platform::FileDialogRequest& r = *dialogs.back().file;
    EXPECT_EQ(r.defaultExtension, "ddf");
    EXPECT_EQ(r.filters[0].patterns, QStringList{"*.ddf"});
}

TEST_F(OpenDatabaseTest, DirectoryFormatsOpenTheOpenedDirectoryWithTheFormatAsConnectString)
{
    QDir(dir_.path()).mkdir(QStringLiteral("data"));
    const QString data = path(QStringLiteral("data"));
    // A format no real driver serves, so that the fake one answers.
    FakeDriver& driver = fakeDriver("Fake Tables");
    driver.databaseName = "engine name";

    struct Case {
        QString opened;
        QString engineGets;
        QString caption;
    };
    const Case cases[] = {
        {data, data + "/", "Database: " + data},
        {data + "/", data + "/", "Database: " + data},  // the list keeps no trailing separator
        {QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("Database: /")},
    };
    for (const Case& c : cases) {
        ui().onModal([&](QWidget* w) {
            auto* picker = static_cast<database::OpenDBForm*>(w);
            EXPECT_EQ(picker->label1()->text(), "Pick Your Fake Tables Directory:");
            ASSERT_TRUE(picker->dir1()->setPath(c.opened));
            picker->accept();
        });
        main().openDatabase(QStringLiteral("Fake Tables"));
        ASSERT_FALSE(driver.requests.empty());
        EXPECT_EQ(QString::fromStdString(driver.requests.back().name), c.engineGets);
        EXPECT_EQ(driver.requests.back().connect, "Fake Tables;");
        EXPECT_EQ(programState().currentDbName, "engine name");
        ASSERT_NE(dbForm(), nullptr);
        EXPECT_EQ(dbForm()->windowTitle(), c.caption);
        EXPECT_TRUE(database::CloseDatabase());
    }
    EXPECT_TRUE(ui().messageTexts().isEmpty());
}

TEST_F(OpenDatabaseTest, FormatNamesAreMatchedExactlySoOtherCasesGoTheDirectoryWay)
{
    FakeDriver& driver = fakeDriver("odbc");
    ui().onModal([](QWidget* w) { static_cast<database::OpenDBForm*>(w)->accept(); });
    main().openDatabase(QStringLiteral("odbc"));
    EXPECT_EQ(ui().shownOf(ShownBox::Kind::Modal).size(), 1u);
    ASSERT_EQ(driver.requests.size(), 1u);
    EXPECT_EQ(driver.requests[0].connect, "odbc;");
    EXPECT_EQ(QString::fromStdString(driver.requests[0].name), QDir::currentPath() + "/");
    EXPECT_TRUE(database::CloseDatabase());

    for (const char* format : {"access", "Other Tables"}) {
        ui().clear();
        ui().onModal([](QWidget* w) { static_cast<database::OpenDBForm*>(w)->accept(); });
        main().openDatabase(QString::fromLatin1(format));
        EXPECT_EQ(ui().shownOf(ShownBox::Kind::File).size(), 0u) << format;
        const QStringList messages = ui().messageTexts();
        ASSERT_EQ(messages.size(), 1) << format;
        EXPECT_TRUE(messages[0].startsWith("Could Not Open Database:\r")) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QString::fromLatin1(format))) << messages[0].toStdString();
        expectNoDatabase();
    }
}

TEST_F(OpenDatabaseTest, PickerClosedFromItsFrameIsACancel)
{
    FakeDriver& driver = fakeDriver("Fake Tables");
    driver.failure = engine::Error(engine::ErrorCode::DirectoryNotFound, "No tables here.");
    ui().onModal([](QWidget* w) { static_cast<database::OpenDBForm*>(w)->accept(); });
    main().openDatabase(QStringLiteral("Fake Tables"));  // leaves "OK" in the loaded picker
    ASSERT_EQ(driver.requests.size(), 1u);
    ui().clear();

    ui().onModal([](QWidget* w) { w->close(); });
    main().openDatabase(QStringLiteral("Fake Tables"));
    EXPECT_EQ(driver.requests.size(), 1u);  // the engine was not asked again
    processDeletes();
    EXPECT_EQ(database::OpenDBForm::loaded(), nullptr);
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    expectNoDatabase();
}

TEST_F(OpenDatabaseTest, OdbcWithoutADriverShowsCouldNotConnect)
{
    main().openDatabase(QStringLiteral("ODBC"));
    const auto boxes = ui().shownOf(ShownBox::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith("Could Not Connect:\r")) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("ODBC"));
    EXPECT_EQ(boxes[0].type, 64);
    expectNoDatabase();
}

TEST_F(OpenDatabaseTest, OdbcDataSourceDialogCancelledEndsSilently)
{
    FakeDriver& driver = fakeDriver("odbc");
    driver.failure = engine::Error(engine::ErrorCode::UserCancelled, "The data source dialog was cancelled.");
    main().openDatabase(QStringLiteral("ODBC"));
    ASSERT_EQ(driver.requests.size(), 1u);
    EXPECT_EQ(driver.requests[0].name, "");
    EXPECT_EQ(driver.requests[0].connect, "odbc;");
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    expectNoDatabase();
}

TEST_F(OpenDatabaseTest, OdbcNameComesAfterDatabaseAndTheCaptionHidesCredentials)
{
    struct Case {
        const char* connect;
        const char* name;     // CurrentDbName
        const char* caption;  // after "Database: "
    };
    const Case cases[] = {
        {"ODBC;DSN=sales;UID=me;DATABASE=pubs", "pubs", "pubs"},
        {"ODBC;DSN=sales", "ODBC", "ODBC"},
        {"ODBC;DSN=sales;database=pubs", "ODBC", "ODBC"},  // exact case only
        {"ODBC;DATABASE=pubs;APP=Orvane", "pubs;APP=Orvane", "pubs;APP=Orvane"},
        {"ODBC;DATABASE=pubs;UID=me;PWD=secret", "pubs;UID=me;PWD=secret", "pubs;UID=me"},
        {"ODBC;DATABASE=pubs;Password=s1;pwd={a;b};APP=x", "pubs;Password=s1;pwd={a;b};APP=x", "pubs;APP=x"},
    };
    FakeDriver& driver = fakeDriver("odbc");
    for (const Case& c : cases) {
        driver.connectString = c.connect;
        main().openDatabase(QStringLiteral("ODBC"));
        EXPECT_EQ(programState().currentDbName, c.name) << c.connect;
        ASSERT_NE(dbForm(), nullptr);
        EXPECT_EQ(dbForm()->windowTitle(), QStringLiteral("Database: ") + c.caption) << c.connect;
        EXPECT_FALSE(dbForm()->windowTitle().contains("secret") || dbForm()->windowTitle().contains("s1"));
        EXPECT_TRUE(database::CloseDatabase());
    }
    EXPECT_TRUE(ui().messageTexts().isEmpty());
}

TEST_F(OpenDatabaseTest, CommandLineFileOpensAsAccessWithItsFullPath)
{
    const QString file = makeDatabase(QStringLiteral("cli.mdb"), {"Orders"});
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    database::OpenDatabaseFile(QStringLiteral("cli.mdb"));
    QDir::setCurrent(saved);
    EXPECT_EQ(programState().currentDbFormat, "Access");
    EXPECT_EQ(programState().currentDbName, file);
    ASSERT_NE(dbForm(), nullptr);
    EXPECT_EQ(dbForm()->windowTitle(), "Database: " + file);
    EXPECT_EQ(listed(), QStringList{"Orders"});
    // The file dialog holds the name, as after an open through it.
    EXPECT_EQ(dialog().fileName, file);
}

TEST_F(OpenDatabaseTest, CommandLineFileThatIsMissingShowsTheEnginesError)
{
    database::OpenDatabaseFile(path(QStringLiteral("missing.mdb")));
    const QStringList messages = ui().messageTexts();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Could Not Open Database:\rCould not find the file")) << messages[0].toStdString();
    expectNoDatabase();
}

TEST_F(OpenDatabaseTest, ATableFileOpensItsDirectoryInItsFormatWithTheTableSelected)
{
    const QString tables = path(QStringLiteral("tables"));
    ASSERT_TRUE(QDir().mkpath(tables));
    {
        auto db = programState().engine().open((tables + '/').toStdString(), false, false, "dBase IV;");
        // With a memo, a dBase IV table's header says dBase IV (without, it
        // is the dBase III header).
        for (const char* t : {"Customers", "Orders", "Parts"}) db->createTable(t, {{"NAME", 10, 10, 0}, {"NOTES", 12, 0, 0}});
    }
    QString orders;
    for (const QString& f : QDir(tables).entryList(QDir::Files))
        if (f.startsWith(QStringLiteral("Orders"), Qt::CaseInsensitive) && f.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive))
            orders = QDir(tables).filePath(f);
    ASSERT_FALSE(orders.isEmpty());

    database::OpenDatabaseFile(orders);
    EXPECT_TRUE(ui().messageTexts().isEmpty()) << ui().messageTexts().join('|').toStdString();
    EXPECT_EQ(programState().currentDbFormat, "dBase IV");
    ASSERT_NE(dbForm(), nullptr);
    EXPECT_EQ(dbForm()->windowTitle(), "Database: " + tables);
    EXPECT_EQ(listed().size(), 3);
    EXPECT_EQ(dbForm()->selectedTable().toUpper(), "ORDERS");

    // Dropped on the main window, the file opens the same way.
    EXPECT_TRUE(database::CloseDatabase());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(orders)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&main(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&main(), &drop);
    ASSERT_NE(dbForm(), nullptr);
    EXPECT_EQ(dbForm()->windowTitle(), "Database: " + tables);
    EXPECT_EQ(dbForm()->selectedTable().toUpper(), "ORDERS");

    // A drop of anything but one local file is refused.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/a.dbf"))});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QCoreApplication::sendEvent(&main(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

} // namespace
} // namespace orvane::testing
