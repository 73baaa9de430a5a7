// The program's own manual viewer (manual_window.h).
#include "shell/manual_window.h"

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/main_window.h"

namespace orvane::shell {

namespace {
QPointer<ManualWindow> openWindow;
} // namespace

ManualWindow::ManualWindow()
{
    setObjectName(QStringLiteral("ManualWindow"));
    setWindowTitle(QStringLiteral("Orvane Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("ManualBrowser"));
    browser_->setAccessibleName(QStringLiteral("Help manual"));
    browser_->setOpenExternalLinks(true);  // the web goes to the desktop; pages of the manual stay here
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(760, 600);
}

ManualWindow* ManualWindow::showManual(const QString& file)
{
    if (!openWindow) openWindow = new ManualWindow();
    openWindow->browser_->setSource(QUrl::fromLocalFile(file));
    openWindow->show();
    openWindow->raise();
    openWindow->activateWindow();
    return openWindow;
}

ManualWindow* ManualWindow::current() { return openWindow; }

} // namespace orvane::shell
