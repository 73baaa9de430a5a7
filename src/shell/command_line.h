// The program's command line: --version, --help, an optional database file,
// and whether a display is there to show windows on. Read before Qt starts,
// so that these never need a display.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace orvane::shell {

struct CommandLine {
    bool version = false;
    bool help = false;
    QString file;     // a database file to open at start
    QString connect;  // an ODBC connect string to open at start (--connect)
    QString table;    // --table NAME: a table of that file to open as a datasheet
    QString error;    // a line for standard error; the program then exits with 2
};

// `arguments` without the program's name, Qt's own options already removed.
CommandLine parseCommandLine(const QStringList& arguments);

// True when Qt has somewhere to show windows: a display (DISPLAY or
// WAYLAND_DISPLAY) or a named platform (QT_QPA_PLATFORM, or -platform among
// the raw arguments). `env` reads a variable.
bool displayAvailable(const std::function<QString(const char*)>& env, const QStringList& rawArguments);

QString usageText();
QString versionText();
QString noDisplayText();

} // namespace orvane::shell
