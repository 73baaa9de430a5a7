// The window tests' common ground: a scripted UI service installed, the
// program state and the forms collection reset, and small windows that stand
// in for the database, record and design windows the tests need.
#pragma once

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "database/program_state.h"
#include "platform/form.h"
#include "platform/forms.h"
#include "platform/mdi.h"
#include "platform/scripted_ui.h"
#include "platform/twips.h"

namespace orvane::testing {

// A child window with a tag that may refuse to close and counts how often
// it was asked.
class TestForm : public platform::Form {
public:
    explicit TestForm(const QString& tag = {}, QWidget* parent = nullptr, Qt::WindowFlags flags = {})
        : Form(parent, flags)
    {
        setTag(tag);
    }
    bool refuse = false;
    int asked = 0;

protected:
    bool queryUnload() override
    {
        ++asked;
        return !refuse;
    }
};

// The database window's closing: it closes the database and empties its
// name, as the catalogue's window does.
class TestDatabaseForm : public TestForm {
public:
    TestDatabaseForm() : TestForm(QStringLiteral("Database")) { database::programState().databaseWindow = this; }

protected:
    void unloadForm() override { database::programState().closeCurrentDb(); }
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setUi(std::make_unique<platform::ScriptedUi>());
        database::programState().reset();
        ASSERT_EQ(platform::forms().count(), 0) << "a window of an earlier test is still loaded";
    }
    void TearDown() override
    {
        // Deleting what is left here keeps one test's windows out of the next.
        for (int guard = 0; platform::forms().count() > 0 && guard < 100; ++guard)
            delete platform::windowFrame(platform::forms().at(0));
        processDeletes();
        platform::forms().clear();
        database::programState().reset();
        platform::setUi(nullptr);
    }
    platform::ScriptedUi& ui() { return static_cast<platform::ScriptedUi&>(platform::ui()); }
    // Runs pending deferred deletes, as returning to the event loop does.
    static void processDeletes() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace orvane::testing
