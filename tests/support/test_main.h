#pragma once

// The main of every test program, on the application object it needs: widget programs on a
// QApplication, the widget-free ones on a QGuiApplication.
#include "utils/logging.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// One application object for the whole test executable, headless unless told otherwise.
template<class Application> int runAllTests(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Each test process keeps its per-user data (the menu cache among it) in a folder of its own:
    // test processes run side by side and must not read what another one stored.
    QTemporaryDir dataHome;
    if (dataHome.isValid()) {
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    }
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("pos-tests"));
    // A test's last visible window may close while it waits (a dialog over a hidden screen): that
    // must not quit the application, which would end every wait in progress at once.
    Application::setQuitOnLastWindowClosed(false);
    // Tests see the console as the running terminal prints it.
    utils::installConsoleHandler();
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The last test may leave work on its way out (a retry's pause, a request to a server that
    // has gone): let it run to its end, so the leak checker reports only what nothing will free.
    QEventLoop drain;
    QTimer::singleShot(500, &drain, &QEventLoop::quit);
    drain.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
