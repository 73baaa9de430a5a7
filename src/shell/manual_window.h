// The program's own viewer of the help manual, for a desktop without a
// handler for HTML files (no xdg-open, no browser): a window with the manual
// in a QTextBrowser, its links followed inside it (links to the web go to
// the desktop). One window at a time; opening it again brings it forward on
// the page asked for.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace orvane::shell {

class ManualWindow : public QWidget {
    Q_OBJECT
public:
    // Shows `file` in the program's manual window, made when there is none.
    static ManualWindow* showManual(const QString& file);
    // The open manual window, or null.
    static ManualWindow* current();

    QTextBrowser* browser() const { return browser_; }

private:
    ManualWindow();
    QTextBrowser* browser_ = nullptr;
};

} // namespace orvane::shell
