// The window tests' start: one QApplication on the offscreen platform for
// the whole run, with the database window registered as the program does.
#include <QApplication>
#include <gtest/gtest.h>

#include "catalogue/show_database_window.h"

int main(int argc, char** argv)
{
    // Discovery runs the program without the tests' environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    orvane::catalogue::registerDatabaseWindow();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
