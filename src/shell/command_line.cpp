// Reading the program's command line.
#include "shell/command_line.h"

namespace orvane::shell {

// Reads the arguments in one pass into a CommandLine, then checks the combinations that only the
// whole line can show. The list must not hold the program's name, since the first plain argument
// becomes the file. An unknown option or a second file ends the pass at once with error set. The
// other functions here decide whether windows can be shown and supply the texts to print.
CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine cl;
    bool optionsEnd = false;
    bool connectNext = false;
    bool tableNext = false;  // the argument after --table is its name
    bool tableGiven = false;
    for (const QString& a : arguments) {
        // A pending value is taken before any option test, so "--connect --help" makes "--help"
        // the connect string.
        if (connectNext) {
            cl.connect = a;
            connectNext = false;
        } else if (tableNext) {
            cl.table = a;
            tableNext = false;
        } else if (!optionsEnd && a == QLatin1String("--connect")) {
            connectNext = true;
        } else if (!optionsEnd && a.startsWith(QLatin1String("--connect="))) {
            // 10 is the length of "--connect=", as 8 below is that of "--table=".
            cl.connect = a.mid(10);
        } else if (!optionsEnd && a == QLatin1String("--table")) {
            tableNext = tableGiven = true;
        } else if (!optionsEnd && a.startsWith(QLatin1String("--table="))) {
            cl.table = a.mid(8);
            tableGiven = true;
        } else if (!optionsEnd && a == QLatin1String("--")) {
            // From here on a leading dash is part of a name: "-- -old.mdb" opens the file
            // "-old.mdb".
            optionsEnd = true;
        } else if (!optionsEnd && (a == QLatin1String("--version") || a == QLatin1String("-v"))) {
            cl.version = true;
        } else if (!optionsEnd && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            cl.help = true;
        } else if (!optionsEnd && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            cl.error = QStringLiteral("orvane: unknown option '%1' (see orvane --help)").arg(a);
            return cl;
        } else if (cl.file.isEmpty()) {
            cl.file = a;
        } else {
            cl.error = QStringLiteral("orvane: only one database can be opened at a time (see orvane --help)");
            return cl;
        }
    }
    // The first match wins, so a line with both a connect string and a file gets the database
    // message even if its table name is missing too. A trailing "--table" is caught through
    // tableGiven, which tells an empty name from an option not used.
    if (connectNext) cl.error = QStringLiteral("orvane: --connect needs a connect string (see orvane --help)");
    else if (!cl.connect.isEmpty() && !cl.file.isEmpty())
        cl.error = QStringLiteral("orvane: only one database can be opened at a time (see orvane --help)");
    else if (tableGiven && cl.table.isEmpty())
        cl.error = QStringLiteral("orvane: --table needs a table name (see orvane --help)");
    else if (!cl.table.isEmpty() && cl.file.isEmpty())
        cl.error = QStringLiteral("orvane: --table needs a database file to open (see orvane --help)");
    return cl;
}

bool displayAvailable(const std::function<QString(const char*)>& env, const QStringList& rawArguments)
{
    // One non-empty variable is enough; whether the display answers is not tested. QT_QPA_PLATFORM
    // counts because it can name a platform without a display, such as "offscreen".
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!env(name).isEmpty()) return true;
    // Needs the arguments as first received, because Qt's application object removes the options
    // it handles itself, "-platform" among them.
    return rawArguments.contains(QLatin1String("-platform"));
}

QString usageText()
{
    return QStringLiteral(
        "Usage: orvane [FILE [--table NAME] | --connect \"ODBC;CONNECT STRING\"]\n"
        "A desktop database manager: opens Access, SQLite, dBase, FoxPro, Paradox,\n"
        "Btrieve and ODBC databases, shows and changes their tables, and edits records.\n"
        "\n"
        "  FILE           a database file to open at start\n"
        "  --connect CS   an ODBC data source to open at start (\"odbc;\" asks which)\n"
        "  --table NAME   open that table of FILE as a datasheet\n"
        "  -h, --help     show this text and exit\n"
        "  -v, --version  show the version and exit\n"
        "\n"
        "Settings are read from korrib.ini in $XDG_CONFIG_HOME/orvane/ (or\n"
        "~/.config/orvane/), then beside the program. Without a display, run it as\n"
        "xvfb-run orvane. orvane-cli does the same work from scripts.\n");
}

QString versionText()
{
    // ORVANE_VERSION must be a string literal at compile time, as QStringLiteral accepts nothing
    // else.
    return QStringLiteral("orvane %1\n").arg(QStringLiteral(ORVANE_VERSION));
}

// Ends with a line break like the usage and version texts, whereas the messages in CommandLine's
// error have none.
QString noDisplayText()
{
    return QStringLiteral("orvane: no display to show windows on (DISPLAY and WAYLAND_DISPLAY are not set); "
                          "start it in a desktop session, or use xvfb-run orvane for headless use\n");
}

} // namespace orvane::shell
