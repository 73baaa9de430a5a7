// Common ground of the database handling and database window tests: a real
// main window (its file dialog, its MDI area and its TableName label), real
// native databases made by the engine in a temporary directory, and a fake
// driver for the kinds whose real drivers are not there.
#pragma once

#include <QCoreApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/db_form.h"
#include "database/program_state.h"
#include "engine/database.h"
#include "engine/driver.h"
#include "engine/error.h"
#include "engine/names.h"
#include "gui_fixture.h"
#include "shell/about_box.h"
#include "shell/main_form.h"

namespace orvane::testing {

// A database that holds nothing but a name list and a connect string, and
// can be told to fail.
class FakeDatabase : public engine::Database {
public:
    std::string nameText = "fake";
    std::string connectText;
    std::vector<std::string> tableNames;
    bool failRefresh = false;
    bool failDelete = false;

    const engine::DriverDescription& description() const override
    {
        static const engine::DriverDescription d{.name = "fake", .formats = {}, .can = {.write = true}, .names = {}};
        return d;
    }
    std::string name() const override { return nameText; }
    std::string connectString() const override { return connectText; }
    bool readOnly() const override { return false; }

protected:
    void doClose() override {}
    void doRefreshTables() override
    {
        if (failRefresh) engine::fail(engine::ErrorCode::IoError, "The table list could not be read.");
    }
    std::vector<engine::TableInfo> doTables() override
    {
        std::vector<engine::TableInfo> out;
        for (const std::string& n : tableNames) out.push_back({n, false});
        return out;
    }
    std::optional<std::string> doFindTable(const std::string& table) override
    {
        for (const std::string& n : tableNames)
            if (engine::sameName(n, table)) return n;
        return std::nullopt;
    }
    void doCreateTable(const std::string&, const std::vector<engine::FieldDef>&) override {}
    void doDeleteTable(const std::string& table) override
    {
        if (failDelete) engine::fail(engine::ErrorCode::ReadOnly, "The table " + engine::quote(table) + " is read-only.");
        std::erase(tableNames, table);
    }
    std::vector<engine::FieldDef> doFields(const std::string&) override { return {}; }
    std::vector<engine::IndexDef> doIndexes(const std::string&) override { return {}; }
    void doAddField(const std::string&, const engine::FieldDef&) override {}
    void doAddIndex(const std::string&, const engine::IndexDef&) override {}
    void doDeleteIndex(const std::string&, const engine::IndexDef&) override {}
    std::unique_ptr<engine::RowSet> doOpenRows(const std::string&) override { return nullptr; }
};

// A driver for one connect-string kind that records what it was asked and
// answers with a FakeDatabase or a failure.
class FakeDriver : public engine::Driver {
public:
    explicit FakeDriver(std::string kind) : kind_(std::move(kind)) {}
    const engine::DriverDescription& description() const override
    {
        static const engine::DriverDescription d{.name = "fake", .formats = {}, .can = {}, .names = {}};
        return d;
    }
    bool servesKind(std::string_view kind) const override { return engine::sameName(kind, kind_); }
    std::unique_ptr<engine::Database> open(const engine::OpenRequest& request) override
    {
        requests.push_back(request);
        if (failure) throw *failure;
        auto db = std::make_unique<FakeDatabase>();
        db->connectText = connectString;
        db->nameText = databaseName.empty() ? request.name : databaseName;
        return db;
    }
    std::vector<engine::OpenRequest> requests;
    std::optional<engine::Error> failure;
    std::string connectString;
    std::string databaseName;

private:
    std::string kind_;
};

class DatabaseWindowTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        main_ = new shell::MainForm();
        main_->show();
        setMainWindowSize({1280, 1024});
    }

    // The main window as it stands maximised on a screen of `size`: the
    // offscreen platform would maximise it to its own small screen.
    void setMainWindowSize(QSize size)
    {
        QCoreApplication::processEvents();
        main_->setWindowState(Qt::WindowNoState);
        main_->resize(size);
        QCoreApplication::processEvents();
    }

    shell::MainForm& main() { return *main_; }
    platform::CommonDialog& dialog() { return main_->cmDialog1(); }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // A native database file made by the engine, with one Text field per
    // table; closed again.
    QString makeDatabase(const QString& name, const std::vector<std::string>& tables)
    {
        const QString file = path(name);
        auto db = database::programState().engine().create(file.toStdString(), ";LANGID=0x0809;CP=1252;COUNTRY=0", 0);
        for (const std::string& t : tables) db->createTable(t, {{"Name", 10, 50, 0}});
        db->close();
        return file;
    }

    // Installs a fake driver for `kind` into the program's engine.
    FakeDriver& fakeDriver(const std::string& kind)
    {
        auto driver = std::make_unique<FakeDriver>(kind);
        FakeDriver& ref = *driver;
        database::programState().engine().addDriver(std::move(driver));
        return ref;
    }

    catalogue::DbForm* dbForm() const
    {
        return qobject_cast<catalogue::DbForm*>(database::programState().databaseWindow.data());
    }
    QStringList listed() const
    {
        QStringList out;
        if (catalogue::DbForm* f = dbForm())
            for (int i = 0; i < f->list1()->count(); ++i) out << f->list1()->item(i)->text();
        return out;
    }
    // The state after a cancel or a failure: no database, no window.
    void expectNoDatabase() const
    {
        EXPECT_TRUE(database::programState().currentDbName.isEmpty());
        EXPECT_FALSE(database::programState().currentDb);
        EXPECT_EQ(dbForm(), nullptr);
    }

    QTemporaryDir dir_;
    shell::MainForm* main_ = nullptr;  // deleted with the loaded windows
};

} // namespace orvane::testing
