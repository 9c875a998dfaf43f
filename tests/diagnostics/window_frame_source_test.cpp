#include "root/window_frame_source.h"

#include "await.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

TEST(WindowFrameSource, CountsRepaintPassesAndFollowsTheWindowsFocusUntilItIsGone)
{
    auto window = std::make_unique<QWidget>();
    window->resize(300, 200);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    WindowFrameSource source(window.get());
    EXPECT_EQ(source.lifecycle(), AppLifecycle::resumed);
    int frames = 0;
    QList<AppLifecycle> states;
    QObject::connect(&source, &FrameSource::framesRendered, [&](int n) { frames += n; });
    QObject::connect(
        &source, &FrameSource::lifecycleChanged, [&](AppLifecycle state) { states.append(state); });

    // A frame asked for is one repaint pass; so is a change of any widget in the window.
    source.requestFrame();
    ASSERT_TRUE(waitUntil([&] { return frames == 1; }));
    auto *child = new QWidget(window.get());
    child->show();
    testing_support::spin();
    const int before = frames;
    child->update();
    EXPECT_TRUE(waitUntil([&] { return frames == before + 1; }));

    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return states.size() == 1; }));
    EXPECT_EQ(states.last(), AppLifecycle::inactive);
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states.last(), AppLifecycle::resumed);

    // Closing takes the focus away first; the window's end is the last word.
    window.reset();
    ASSERT_GE(states.size(), 3);
    EXPECT_EQ(states.last(), AppLifecycle::detached);
    EXPECT_EQ(source.lifecycle(), AppLifecycle::detached);
    source.requestFrame(); // nothing left to ask
}

} // namespace
