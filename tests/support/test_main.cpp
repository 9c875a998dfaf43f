#include "utils/logging.h"

#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// One application object for the whole test executable, headless unless told otherwise.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pos-tests"));
    // Tests see the console as the running terminal prints it.
    utils::installConsoleHandler();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
