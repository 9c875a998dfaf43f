#include "host_window.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(HostWindowTest, StaysHiddenUntilTheFirstFrameThenShowsMaximised)
{
    HostWindow window;
    ASSERT_TRUE(window.open());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Orvanta POS"));
    EXPECT_EQ(window.geometry(), QRect(10, 10, 1280, 720));

    window.showAfterFirstFrame();
    EXPECT_FALSE(window.isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(window.normalGeometry(), QRect(10, 10, 1280, 720));
}

// Without a window manager the request to maximise is ignored and the window stays at its opening
// size: the check gives it the screen's available area. A window that is maximised is left as it
// is.
TEST(HostWindowTest, FillsTheScreenWhenNothingMaximisedIt)
{
    HostWindow window;
    ASSERT_TRUE(window.open());
    window.show(); // as a bare X server leaves it
    QCoreApplication::processEvents();
    ASSERT_NE(window.screen(), nullptr);
    const QRect available = window.screen()->availableGeometry();
    ASSERT_NE(window.geometry(), available);

    window.fillScreenUnlessMaximised();
    QCoreApplication::processEvents();
    // The platform may keep a frame's margins around the window's own area.
    EXPECT_EQ(window.geometry().size(), available.size());
    EXPECT_TRUE(available.intersects(window.geometry()));

    HostWindow maximised;
    ASSERT_TRUE(maximised.open());
    maximised.showAfterFirstFrame();
    QCoreApplication::processEvents();
    const QRect before = maximised.geometry();
    maximised.fillScreenUnlessMaximised();
    EXPECT_EQ(maximised.geometry(), before);
    EXPECT_TRUE(maximised.isMaximized());
}

TEST(HostWindowTest, BringingToFrontRestoresAMinimisedWindow)
{
    HostWindow window;
    ASSERT_TRUE(window.open());
    window.showMinimized();
    QCoreApplication::processEvents();
    window.bringToFront();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST(HostWindowTest, ReportsMovesAndResizesForTheKeyboard)
{
    HostWindow window;
    ASSERT_TRUE(window.open());
    window.show();
    QSignalSpy placed(&window, &HostWindow::placementChanged);
    window.move(40, 60);
    window.resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_GE(placed.count(), 2);
    const double ratio = window.devicePixelRatioF();
    const QRect area = window.physicalClientArea();
    EXPECT_EQ(area.width(), qRound(1000 * ratio));
    EXPECT_EQ(area.height(), qRound(700 * ratio));
}

} // namespace
