// Connecting: the connect string kept as the driver answered it, the
// program's prompt (cancel, a chosen data source, another try after a
// refusal), and passwords kept out of every text.
#include <deque>
#include <optional>

#include "odbc_test_support.h"

namespace odbctest {
namespace {

class ScriptedPrompt : public DataSourcePrompt {
public:
    std::deque<std::optional<std::string>> answers;
    std::vector<DataSourceQuestion> asked;
    std::optional<std::string> ask(const DataSourceQuestion& q) override
    {
        asked.push_back(q);
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

TEST(OdbcConnect, KeepsTheConnectStringTheDriverAnswered)
{
    ServerDatabase sdb;
    Engine e;
    auto db = sdb.open(e);
    std::string cs = db->connectString();
    EXPECT_EQ(cs.rfind("ODBC;", 0), 0u) << cs;
    EXPECT_NE(cs.find("DATABASE=" + sdb.name()), std::string::npos) << cs;
    EXPECT_EQ(db->description().name, "odbc");
    // The same string opens the same source again, as the record window does.
    sdb.psql("CREATE TABLE t (id int PRIMARY KEY); INSERT INTO t VALUES (7)");
    auto rs = e.openRows("", cs, "t");
    EXPECT_EQ(rowsOf(*rs), std::vector<std::string>{"7"});
}

TEST(OdbcConnect, WrongPasswordIsAClearErrorWithoutThePassword)
{
    ServerDatabase sdb;
    Engine e;
    const std::string wrong = "Wr0ngSecretXyz";
    Error err = errorOf([&] { e.open("", false, false, "ODBC;" + server().connectString(sdb.name(), wrong)); });
    EXPECT_EQ(err.code(), ErrorCode::ConnectionFailed);
    EXPECT_NE(err.text().find("password authentication failed"), std::string::npos) << err.text();
    EXPECT_EQ(err.text().find(wrong), std::string::npos) << err.text();
    EXPECT_EQ(std::string(err.what()).find(wrong), std::string::npos);

    // With a prompt, the question carries the refusal, again without the password.
    ScriptedPrompt prompt;
    e.setDataSourcePrompt(&prompt);
    err = errorOf([&] { e.open("", false, false, "ODBC;" + server().connectString(sdb.name(), wrong)); });
    EXPECT_EQ(err.code(), ErrorCode::UserCancelled);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].problem.find("password authentication failed"), std::string::npos);
    EXPECT_EQ(prompt.asked[0].problem.find(wrong), std::string::npos);
    EXPECT_EQ(prompt.asked[0].given.find(wrong), std::string::npos);
}

TEST(OdbcConnect, AnEmptyConnectStringNeedsAPrompt)
{
    Engine e;
    for (const char* cs : {"odbc;", "ODBC;", "odbc"}) {
        Error err = errorOf([&] { e.open("", false, false, cs); });
        EXPECT_EQ(err.code(), ErrorCode::ConnectionFailed) << cs;
        EXPECT_NE(err.text().find("No ODBC data source was named"), std::string::npos) << err.text();
    }
}

TEST(OdbcConnect, ThePromptListsSourcesAndDriversAndItsAnswerOpens)
{
    server();
    Engine e;
    ScriptedPrompt prompt;
    e.setDataSourcePrompt(&prompt);
    // Cancel: the open fails with 3059, which the windows show as nothing.
    EXPECT_EQ(errorOf([&] { e.open("", false, false, "odbc;"); }).number(), 3059);
    ASSERT_EQ(prompt.asked.size(), 1u);
    const auto& q = prompt.asked[0];
    EXPECT_TRUE(q.problem.empty());
    bool listed = false;
    for (const auto& s : q.sources) listed = listed || s.name == "orvane_pg";
    EXPECT_TRUE(listed);
    EXPECT_NE(std::find(q.drivers.begin(), q.drivers.end(), "PostgreSQL Unicode"), q.drivers.end());

    prompt.answers = {"DSN=orvane_pg;UID=" + PgServer::user() + ";PWD=" + server().password()};
    auto db = e.open("", false, false, "odbc;");
    EXPECT_NE(db->connectString().find("DSN=orvane_pg"), std::string::npos);
}

TEST(OdbcConnect, CompactAndRepairDoNotApply)
{
    Engine e;
    auto& d = e.describe("", "odbc;");
    EXPECT_EQ(d.can.compact, Compaction::None);
    EXPECT_FALSE(d.can.repair);
}

TEST(OdbcConnect, AServerThatGoesAwayGivesAClearErrorAndKeepsWhatWasAcknowledged)
{
    PgServer own;  // a server of this test alone, stopped in the middle
    std::string name = own.createDatabase("gone");
    own.psql(name, "CREATE TABLE t (id int PRIMARY KEY, v text)");
    Engine e;
    auto db = e.open("", false, false, "ODBC;" + own.connectString(name));
    auto rs = db->openRows("t");
    rs->addNew();
    rs->setValue(0, Value::integer(1));
    rs->setValue(1, Value::text("kept"));
    rs->update();
    own.kill();
    rs->addNew();
    rs->setValue(0, Value::integer(2));
    Error err = errorOf([&] { rs->update(); });
    EXPECT_TRUE(err.code() == ErrorCode::ConnectionFailed || err.code() == ErrorCode::ServerError) << err.text();
    EXPECT_FALSE(err.text().empty());
    EXPECT_EQ(err.text().find(own.password()), std::string::npos);
    own.start();
    EXPECT_EQ(own.psql(name, "SELECT id, v FROM t ORDER BY id"), "1|kept");
}

} // namespace
} // namespace odbctest
