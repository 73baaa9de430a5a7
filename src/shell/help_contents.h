// Help > Contents: finds the HTML manual installed beside the program and
// opens it, without waiting and without a shell: with the viewer korrib.ini
// names, else with the desktop's handler (QDesktopServices), else in the
// program's own viewer (manual_window.h).
#pragma once

#include <QString>
#include <QStringList>

namespace orvane::engine {
class Settings;
}

namespace orvane::shell {

// The manual's first page for a program in `programDir`: the installed place
// (../share/orvane/help) first, then help/ beside the program (the build
// tree). Empty when neither holds it.
QString findHelpFile(const QString& programDir);

// The viewer's program and its fixed arguments: [Program] HelpViewer of
// korrib.ini, split into words as a command line is (quotes group, no shell
// expansion); empty when none is named (the desktop's handler then).
QStringList helpViewerCommand(const engine::Settings& settings);

// Starts the viewer on `file` as its last argument; false when it cannot
// be started.
bool startHelpViewer(const QStringList& viewer, const QString& file);

// The whole command: find, open, and say so in a message box when the
// manual is missing or the named viewer cannot be started (the program's
// own viewer then shows it). `programDir` defaults to
// the running program's folder.
void ShowHelpContents();
void ShowHelpContents(const QString& programDir);

} // namespace orvane::shell
