// The ODBC path end to end on the tests' private PostgreSQL server: the
// data-source dialog (scripted through the UI service) picks the data
// source and takes the password, the database window shows its tables, the
// caption keeps the password out; Cancel shows nothing.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "database/close_database.h"
#include "database/data_source_dialog.h"
#include "database/open_paths.h"
#include "database_window_fixture.h"
#include "records/data_form.h"
#include "support/pg_server.h"

namespace orvane::testing {
namespace {

class OdbcDialogTest : public DatabaseWindowTest {
protected:
    void SetUp() override
    {
        DatabaseWindowTest::SetUp();
        odbctest::server();
        database::installDataSourcePrompt();
    }
};

TEST_F(OdbcDialogTest, PickingTheDataSourceAndGivingThePasswordOpensIt)
{
    auto& pg = odbctest::server();
    const std::string name = pg.createDatabase("gui");
    pg.psql(name, "CREATE TABLE \"Customers\" (id int PRIMARY KEY, who text)");
    ui().onModal([&](QWidget* form) {
        auto* sources = form->findChild<QListWidget*>(QStringLiteral("sources"));
        ASSERT_NE(sources, nullptr);
        for (int i = 0; i < sources->count(); ++i)
            if (sources->item(i)->data(Qt::UserRole).toString() == QLatin1String("orvane_pg")) sources->setCurrentRow(i);
        form->findChild<QLineEdit*>(QStringLiteral("user"))->setText(QString::fromStdString(odbctest::PgServer::user()));
        form->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QString::fromStdString(pg.password()));
        form->findChild<QLineEdit*>(QStringLiteral("attributes"))->setText(QString::fromStdString("DATABASE=" + name));
        form->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    main().openDatabase(QStringLiteral("ODBC"));
    EXPECT_TRUE(ui().messageTexts().isEmpty()) << ui().messageTexts().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(database::programState().currentDb);
    ASSERT_NE(dbForm(), nullptr);
    const QString caption = dbForm()->windowTitle();
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Database: ") + QString::fromStdString(name))) << caption.toStdString();
    EXPECT_FALSE(caption.contains(QString::fromStdString(pg.password())));
    auto tables = database::programState().currentDb->tables();
    EXPECT_TRUE(std::any_of(tables.begin(), tables.end(), [](const auto& t) { return t.name == "Customers"; }));
    // The window lists the user's tables, not the server's own.
    EXPECT_EQ(dbForm()->list1()->count(), 1);
    // The record window's caption names the data source without its password too.
    const auto found = dbForm()->list1()->findItems(QStringLiteral("Customers"), Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty());
    dbForm()->list1()->setCurrentItem(found.front());
    dbForm()->command3()->click();
    records::DataForm* records = nullptr;
    for (QWidget* w : platform::forms().windows())
        if (auto* f = qobject_cast<records::DataForm*>(w)) records = f;
    ASSERT_NE(records, nullptr);
    EXPECT_TRUE(records->windowTitle().endsWith(QStringLiteral(" : CUSTOMERS"))) << records->windowTitle().toStdString();
    EXPECT_FALSE(records->windowTitle().contains(QString::fromStdString(pg.password()), Qt::CaseInsensitive))
        << records->windowTitle().toStdString();
    EXPECT_TRUE(database::CloseDatabase());
    pg.dropDatabase(name);
}

TEST_F(OdbcDialogTest, CancelInTheDialogShowsNothing)
{
    ui().onModal([](QWidget* form) { form->findChild<QPushButton*>(QStringLiteral("cancel"))->click(); });
    database::OpenOdbcDatabase(QStringLiteral("odbc;"));
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    expectNoDatabase();
}

TEST_F(OdbcDialogTest, AWrongPasswordAsksAgainWithTheReasonAndNeverShowsIt)
{
    auto& pg = odbctest::server();
    const QString wrong = QStringLiteral("WrongPw123");
    QString problem;
    ui().onModal([&](QWidget* form) {
        if (auto* label = form->findChild<QLabel*>(QStringLiteral("problem"))) problem = label->text();
        form->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    });
    database::OpenOdbcDatabase(QString::fromStdString(pg.connectString("postgres", wrong.toStdString())));
    EXPECT_TRUE(problem.contains(QStringLiteral("password authentication failed"))) << problem.toStdString();
    EXPECT_FALSE(problem.contains(wrong));
    EXPECT_TRUE(ui().messageTexts().isEmpty());
    expectNoDatabase();
}

} // namespace
} // namespace orvane::testing
