// Orvane's start: the command line first (it needs no display), then Qt, the
// main window, and the event loop until the main window closes.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "catalogue/show_database_window.h"
#include "database/data_source_dialog.h"
#include "database/open_database.h"
#include "database/open_paths.h"
#include "database/program_state.h"
#include "records/datasheet_window.h"
#include "platform/qt_ui.h"
#include "platform/ui_service.h"
#include "shell/command_line.h"
#include "shell/main_form.h"
#include "shell/program_icon.h"

using namespace orvane;

namespace {
QStringList rawArguments(int argc, char** argv)
{
    QStringList out;
    for (int i = 1; i < argc; ++i) out << QString::fromLocal8Bit(argv[i]);
    return out;
}

void print(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
}
} // namespace

int main(int argc, char** argv)
{
    const QStringList raw = rawArguments(argc, argv);
    // Answered before Qt starts, so they work without a display.
    const shell::CommandLine early = shell::parseCommandLine(raw);
    if (early.help) {
        print(stdout, shell::usageText());
        return 0;
    }
    if (early.version) {
        print(stdout, shell::versionText());
        return 0;
    }
    const auto env = [](const char* name) { return QString::fromLocal8Bit(std::getenv(name)); };
    if (!shell::displayAvailable(env, raw)) {
        print(stderr, shell::noDisplayText());
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    QApplication::setWindowIcon(shell::programIcon());
    // Qt has taken its own options (-platform, -style, ...) by now.
    const shell::CommandLine cl = shell::parseCommandLine(QApplication::arguments().mid(1));
    if (!cl.error.isEmpty()) {
        print(stderr, cl.error + QLatin1Char('\n'));
        return 2;
    }

    auto qtUi = std::make_unique<platform::QtUi>();
    platform::QtUi* ui = qtUi.get();
    platform::setUi(std::move(qtUi));
    catalogue::registerDatabaseWindow();
    database::installDataSourcePrompt();

    shell::MainForm mainForm;
    ui->setParentWindow(&mainForm);
    QObject::connect(&mainForm, &shell::MainForm::closed, &app, &QApplication::quit);
    mainForm.show();
    if (!cl.file.isEmpty()) database::OpenDatabaseFile(cl.file);
    if (!cl.connect.isEmpty()) database::OpenOdbcDatabase(cl.connect);
    if (!cl.table.isEmpty() && database::programState().databaseOpen()) OpenDatasheetWindow(cl.table);
    const int status = app.exec();
    platform::setUi(nullptr);
    return status;
}
