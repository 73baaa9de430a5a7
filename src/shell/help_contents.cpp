// Opening the help manual: with the viewer korrib.ini names, else with the
// desktop's handler for HTML files, else in the program's own window.
#include "shell/help_contents.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "database/program_state.h"
#include "engine/settings.h"
#include "platform/ui_service.h"
#include "shell/manual_window.h"

namespace orvane::shell {

namespace {
const QString kHelpPage = QStringLiteral("index.html");
} // namespace

QString findHelpFile(const QString& programDir)
{
    const QDir dir(programDir);
    for (const QString& place : {QStringLiteral("../share/orvane/help"), QStringLiteral("help")}) {
        const QFileInfo page(dir.filePath(place + QLatin1Char('/') + kHelpPage));
        if (page.isFile()) return QDir::cleanPath(page.absoluteFilePath());
    }
    return {};
}

QStringList helpViewerCommand(const engine::Settings& settings)
{
    const QString setting = QString::fromStdString(settings.get("Program", "HelpViewer")).trimmed();
    return QProcess::splitCommand(setting);
}

bool startHelpViewer(const QStringList& viewer, const QString& file)
{
    if (viewer.isEmpty()) return false;
    QStringList arguments = viewer.mid(1);
    arguments << file;
    return QProcess::startDetached(viewer.front(), arguments);
}

void ShowHelpContents()
{
    ShowHelpContents(QCoreApplication::applicationDirPath());
}

void ShowHelpContents(const QString& programDir)
{
    using platform::MsgType::Information;
    const QString file = findHelpFile(programDir);
    if (file.isEmpty()) {
        platform::ui().messageBox(QStringLiteral("Could Not Find The Help Manual:\r"
                                                 "It is installed as share/orvane/help/index.html "
                                                 "beside the folder of the program (%1).")
                                      .arg(QDir::toNativeSeparators(programDir)),
                                  Information, platform::kProgramTitle);
        return;
    }
    const QStringList viewer = helpViewerCommand(database::programState().engine().settings());
    if (viewer.isEmpty()) {
        // The desktop's handler; the program's own viewer where there is none.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file))) ManualWindow::showManual(file);
        return;
    }
    if (!startHelpViewer(viewer, file)) {
        platform::ui().messageBox(QStringLiteral("Could Not Start The Help Viewer:\r"
                                                 "\"%1\" could not be started. Name another viewer with "
                                                 "HelpViewer in the [Program] section of korrib.ini, or open "
                                                 "%2 yourself.")
                                      .arg(viewer.front(), QDir::toNativeSeparators(file)),
                                  Information, platform::kProgramTitle);
        ManualWindow::showManual(file);  // the manual all the same
    }
}

} // namespace orvane::shell
