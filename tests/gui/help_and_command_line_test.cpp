// Help > Contents (finding the manual, the viewer setting, the file passed as
// one argument with no shell) and the program's command line.
#include <QFile>
#include <QProcess>
#include <QTest>

#include "engine/settings.h"
#include "gui_fixture.h"
#include "shell/command_line.h"
#include "shell/help_contents.h"

namespace orvane::testing {
namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(HelpManual, FoundInstalledFirstThenBesideTheProgram)
{
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    EXPECT_EQ(shell::findHelpFile(bin), "");
    writeFile(bin + QStringLiteral("/help/index.html"), "<html></html>");
    EXPECT_EQ(shell::findHelpFile(bin), bin + QStringLiteral("/help/index.html"));
    writeFile(root.filePath(QStringLiteral("share/orvane/help/index.html")), "<html></html>");
    EXPECT_EQ(shell::findHelpFile(bin), root.filePath(QStringLiteral("share/orvane/help/index.html")));
}

TEST(HelpManual, ShippedWithTheProgramAndLinksResolve)
{
    const QString page = QStringLiteral(ORVANE_SOURCE_DIR "/data/help/index.html");
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    for (const char* topic : {"Access", "dBase", "FoxPro", "Paradox", "Btrieve", "ODBC", "korrib.ini", "Like",
                              "Between", "Compact", "Repair", "Database window", "Table design", "record window"})
        EXPECT_TRUE(html.contains(QString::fromLatin1(topic), Qt::CaseInsensitive)) << topic;
    // Every in-page link has its anchor.
    static const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QString id = it.next().captured(1);
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"") + id + QLatin1Char('"'))) << id.toStdString();
    }
}

TEST(HelpViewer, XdgOpenUnlessKorribIniNamesAnother)
{
    engine::Settings settings;
    EXPECT_EQ(shell::helpViewerCommand(settings), QStringList{QStringLiteral("xdg-open")});
    settings.set("Program", "HelpViewer", "firefox --new-window");
    EXPECT_EQ(shell::helpViewerCommand(settings), (QStringList{"firefox", "--new-window"}));
    settings.set("Program", "HelpViewer", "\"/opt/My Viewer/view\"");
    EXPECT_EQ(shell::helpViewerCommand(settings), QStringList{QStringLiteral("/opt/My Viewer/view")});
}

TEST(HelpViewer, FileReachesTheViewerAsOneArgumentWithoutAShell)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    const QString viewer = dir.filePath(QStringLiteral("viewer.sh"));
    writeFile(viewer, QStringLiteral("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                          .arg(out)
                          .toUtf8());
    QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString file = dir.filePath(QStringLiteral("my help; $(touch pwned) `x`.html"));
    ASSERT_TRUE(shell::startHelpViewer({viewer}, file));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(result.readAll()), QStringLiteral("1|") + file + QLatin1Char('|'));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(shell::startHelpViewer({dir.filePath(QStringLiteral("missing"))}, file));
}

class HelpContentsTest : public GuiTest {};

TEST_F(HelpContentsTest, MissingManualOrViewerIsToldInABoxTitledOrvane)
{
    QTemporaryDir root;
    shell::ShowHelpContents(root.path());
    ASSERT_EQ(ui().shown().size(), 1u);
    EXPECT_TRUE(ui().shown()[0].text.startsWith(QStringLiteral("Could Not Find The Help Manual:\r")));
    EXPECT_EQ(ui().shown()[0].title, "Orvane");
    EXPECT_EQ(ui().shown()[0].type, 64);

    writeFile(root.filePath(QStringLiteral("help/index.html")), "<html></html>");
    database::programState().engine().settings().set("Program", "HelpViewer", "/nonexistent/viewer");
    shell::ShowHelpContents(root.path());
    ASSERT_EQ(ui().shown().size(), 2u);
    EXPECT_TRUE(ui().shown()[1].text.startsWith(QStringLiteral("Could Not Start The Help Viewer:\r")));
    EXPECT_TRUE(ui().shown()[1].text.contains(QStringLiteral("/nonexistent/viewer")));
    EXPECT_EQ(ui().shown()[1].title, "Orvane");
}

TEST(CommandLine, OptionsAndFile)
{
    struct Case {
        QStringList args;
        bool version, help;
        QString file;
        bool error;
    };
    const std::vector<Case> cases{
        {{}, false, false, "", false},
        {{"--version"}, true, false, "", false},
        {{"-v"}, true, false, "", false},
        {{"--help"}, false, true, "", false},
        {{"-h", "shop.mdb"}, false, true, "shop.mdb", false},
        {{"shop.mdb"}, false, false, "shop.mdb", false},
        {{"--", "-odd.mdb"}, false, false, "-odd.mdb", false},
        {{"--frobnicate"}, false, false, "", true},
        {{"a.mdb", "b.mdb"}, false, false, "a.mdb", true},
    };
    for (const Case& c : cases) {
        const shell::CommandLine cl = shell::parseCommandLine(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(cl.version, c.version) << what;
        EXPECT_EQ(cl.help, c.help) << what;
        EXPECT_EQ(cl.file, c.file) << what;
        EXPECT_EQ(!cl.error.isEmpty(), c.error) << what;
    }
}

TEST(CommandLine, DisplayFromEnvironmentOrPlatformOption)
{
    auto envWith = [](const char* set) {
        return [set](const char* name) { return set && qstrcmp(name, set) == 0 ? QStringLiteral("x") : QString(); };
    };
    EXPECT_FALSE(shell::displayAvailable(envWith(nullptr), {}));
    EXPECT_TRUE(shell::displayAvailable(envWith("DISPLAY"), {}));
    EXPECT_TRUE(shell::displayAvailable(envWith("WAYLAND_DISPLAY"), {}));
    EXPECT_TRUE(shell::displayAvailable(envWith("QT_QPA_PLATFORM"), {}));
    EXPECT_TRUE(shell::displayAvailable(envWith(nullptr), {"-platform", "offscreen"}));
    EXPECT_TRUE(shell::noDisplayText().contains(QStringLiteral("xvfb-run")));
    EXPECT_EQ(shell::noDisplayText().count(QLatin1Char('\n')), 1);
}

} // namespace
} // namespace orvane::testing
