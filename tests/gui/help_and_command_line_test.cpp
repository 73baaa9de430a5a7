// Help > Contents (finding the manual, the viewer setting, the file passed as
// one argument with no shell) and the program's command line.
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include "engine/settings.h"
#include "gui_fixture.h"
#include "shell/command_line.h"
#include "shell/help_contents.h"
#include "shell/manual_window.h"

namespace orvane::testing {
namespace {

// Creates the missing parent folders first, because QFile opens no file in a folder that does not
// exist. WriteOnly replaces earlier content. The file is closed when f goes out of scope, so a
// caller can read or run it on return. ASSERT_TRUE needs a void function and ends this helper
// alone, not the calling test.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The manual is looked for in two places relative to the program's folder: share/orvane/help next
// to bin, and help inside bin. The copy inside bin is written first, so the last check proves that
// the installed one wins when both exist.
TEST(HelpManual, FoundInstalledFirstThenBesideTheProgram)
{
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // With neither copy present the result is an empty string, not a guessed path.
    EXPECT_EQ(shell::findHelpFile(bin), "");
    writeFile(bin + QStringLiteral("/help/index.html"), "<html></html>");
    EXPECT_EQ(shell::findHelpFile(bin), bin + QStringLiteral("/help/index.html"));
    writeFile(root.filePath(QStringLiteral("share/orvane/help/index.html")), "<html></html>");
    EXPECT_EQ(shell::findHelpFile(bin), root.filePath(QStringLiteral("share/orvane/help/index.html")));
}

TEST(HelpManual, ShippedWithTheProgramAndLinksResolve)
{
    // ORVANE_SOURCE_DIR has to be defined as a quoted string, since it is joined to the literal
    // after it at compile time.
    const QString page = QStringLiteral(ORVANE_SOURCE_DIR "/data/help/index.html");
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    for (const char* topic : {"Access", "dBase", "FoxPro", "Paradox", "Btrieve", "ODBC", "korrib.ini", "Like",
                              "Between", "Compact", "Repair", "Database window", "Table design", "record window"})
        EXPECT_TRUE(html.contains(QString::fromLatin1(topic), Qt::CaseInsensitive)) << topic;
    // Every in-page link has its anchor.
    static const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
    // Group 1 is the link's target without the "#": href="#odbc" yields odbc, and the page must
    // then hold id="odbc". Links to other pages do not match, as the pattern wants "#" straight
    // after the opening quote.
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QString id = it.next().captured(1);
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"") + id + QLatin1Char('"'))) << id.toStdString();
    }
}

TEST(HelpViewer, TheDesktopsHandlerUnlessKorribIniNamesAViewer)
{
    engine::Settings settings;
    // An empty list stands for "no viewer set", which leaves the manual to the desktop's handler.
    EXPECT_EQ(shell::helpViewerCommand(settings), QStringList{});
    settings.set("Program", "HelpViewer", "firefox --new-window");
    // The first element is the program and the rest are its arguments, split at spaces.
    EXPECT_EQ(shell::helpViewerCommand(settings), (QStringList{"firefox", "--new-window"}));
    // Quotes keep a path with a space in one piece and are removed from the result, so this gives
    // one element and not two.
    settings.set("Program", "HelpViewer", "\"/opt/My Viewer/view\"");
    EXPECT_EQ(shell::helpViewerCommand(settings), QStringList{QStringLiteral("/opt/My Viewer/view")});
}

TEST(HelpViewer, FileReachesTheViewerAsOneArgumentWithoutAShell)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    const QString viewer = dir.filePath(QStringLiteral("viewer.sh"));
    // The script writes the number of its arguments and then each argument, all followed by "|";
    // printf repeats its format until the arguments run out. It writes to a .part file and renames
    // it, so that args.txt is complete from the moment it exists and the wait below cannot read
    // half of it.
    writeFile(viewer, QStringLiteral("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                          .arg(out)
                          .toUtf8());
    // A newly written file has no execute permission, and without it the script could not be
    // started as a program.
    QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A shell would split this name at the spaces and the semicolon and run the parts in $( ) and
    // in backticks. The file itself is not created, since the script only prints the name it gets.
    const QString file = dir.filePath(QStringLiteral("my help; $(touch pwned) `x`.html"));
    ASSERT_TRUE(shell::startHelpViewer({viewer}, file));
    // The viewer is a process of its own, so its output may come after startHelpViewer has
    // returned.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // The leading 1 is the argument count. A name split at its spaces would give a higher count
    // and more "|" marks.
    EXPECT_EQ(QString::fromUtf8(result.readAll()), QStringLiteral("1|") + file + QLatin1Char('|'));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    // A program that cannot be started is reported through the return value, which is what lets
    // the caller show a message.
    EXPECT_FALSE(shell::startHelpViewer({dir.filePath(QStringLiteral("missing"))}, file));
}

class HelpContentsTest : public GuiTest {};

TEST_F(HelpContentsTest, MissingManualOrViewerIsToldInABoxTitledOrvane)
{
    QTemporaryDir root;
    shell::ShowHelpContents(root.path());
    // The scripted UI records boxes instead of showing them, so the test does not wait for an
    // answer.
    ASSERT_EQ(ui().shown().size(), 1u);
    EXPECT_TRUE(ui().shown()[0].text.startsWith(QStringLiteral("Could Not Find The Help Manual:\r")));
    EXPECT_EQ(ui().shown()[0].title, "Orvane");
    EXPECT_EQ(ui().shown()[0].type, 64);

    writeFile(root.filePath(QStringLiteral("help/index.html")), "<html></html>");
    database::programState().engine().settings().set("Program", "HelpViewer", "/nonexistent/viewer");
    shell::ShowHelpContents(root.path());
    // The record grows over the whole test: entry 0 is still the missing manual, and entry 1
    // belongs to this second call.
    ASSERT_EQ(ui().shown().size(), 2u);
    EXPECT_TRUE(ui().shown()[1].text.startsWith(QStringLiteral("Could Not Start The Help Viewer:\r")));
    EXPECT_TRUE(ui().shown()[1].text.contains(QStringLiteral("/nonexistent/viewer")));
    EXPECT_EQ(ui().shown()[1].title, "Orvane");
    // The manual all the same, in the program's own viewer.
    ASSERT_NE(shell::ManualWindow::current(), nullptr);
    // Deleted by hand because a window left over would make current() non-null in the next test,
    // which expects none after the desktop has opened the manual.
    delete shell::ManualWindow::current();
}

// Receives what the desktop's handler would open.
class DesktopHandler : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Qt calls this by the name given to setUrlHandler, so it must stay a slot with one QUrl
    // parameter, and the class needs Q_OBJECT and the .moc include at the end.
    void open(const QUrl& url) { opened << url; }
};

TEST_F(HelpContentsTest, TheDesktopOpensTheManualElseTheProgramsOwnViewer)
{
    QTemporaryDir root;
    const QString page = root.filePath(QStringLiteral("help/index.html"));
    writeFile(page, "<html><body><h1>Orvane</h1><a href=\"other.html\">more</a></body></html>");
    writeFile(root.filePath(QStringLiteral("help/other.html")), "<html><body>Other page</body></html>");

    DesktopHandler desktop;
    // The handler is registered for the whole application and Qt does not own the object. It is
    // removed right after the call, before desktop goes out of scope and so that the second call
    // finds no handler.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    shell::ShowHelpContents(root.path());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(page)});
    EXPECT_EQ(shell::ManualWindow::current(), nullptr);

    // No handler (the offscreen platform has none): the program's own viewer.
    shell::ShowHelpContents(root.path());
    // Neither call showed a box: falling back to the program's own viewer is not an error when no
    // viewer was set.
    EXPECT_TRUE(ui().shown().empty());
    shell::ManualWindow* window = shell::ManualWindow::current();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->browser()->source(), QUrl::fromLocalFile(page));
    EXPECT_TRUE(window->browser()->toPlainText().contains("Orvane"));
    // Its links stay inside it; a second Help > Contents reuses the window.
    window->browser()->setSource(QUrl::fromLocalFile(root.filePath(QStringLiteral("help/other.html"))));
    EXPECT_TRUE(window->browser()->toPlainText().contains("Other page"));
    // The browser is on other.html at this point, so the checks below show both that the window is
    // reused and that it goes back to the contents page.
    shell::ShowHelpContents(root.path());
    EXPECT_EQ(shell::ManualWindow::current(), window);
    EXPECT_EQ(window->browser()->source(), QUrl::fromLocalFile(page));
    delete window;
}

TEST(CommandLine, OptionsAndFile)
{
    // The error field says only whether an error text is expected; the wording is left open.
    struct Case {
        QStringList args;
        bool version, help;
        QString file;
        bool error;
    };
    // Three rows carry the less obvious rules. A file given with -h is still recorded, "--" ends
    // the options so that -odd.mdb counts as a file, and a second file is an error while the first
    // one is kept.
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
    // One newline in all, so the message takes two lines at most.
    EXPECT_EQ(shell::noDisplayText().count(QLatin1Char('\n')), 1);
}

} // namespace
} // namespace orvane::testing

#include "help_and_command_line_test.moc"
