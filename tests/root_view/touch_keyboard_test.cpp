/*
 * Plays the host's side of the keyboard channel and checks that the navigator's bottom edge rises
 * by the reported inset and returns at zero.
 */
#include "root_fixture.h"

#include "method_channel.h"
#include "utils/host_link.h"

#include <cmath>

namespace {

using namespace root_test;

class RootTouchKeyboardTest : public RootViewTest
{
protected:
    void TearDown() override
    {
        // Takes the inset back while the root view still exists.
        sendInset(0.0);
        RootViewTest::TearDown();
    }

    static MethodReply sendInset(double value)
    {
        return MethodChannel(host_link::messenger(), QString::fromLatin1(kTouchKeyboardChannel),
            MethodMessenger::Side::host)
            .invokeMethod(QStringLiteral("inset"), value);
    }
};

TEST_F(RootTouchKeyboardTest, ScreensLayOutAboveTheKeyboardTheHostReports)
{
    startApp();
    QWidget *screens = app->navigator();
    const auto bottom = [&] { return screens->mapTo(app.get(), QPoint(0, screens->height())).y(); };
    const int bottomBefore = bottom();

    ASSERT_TRUE(sendInset(300.0).ok()) << "the root view does not answer the keyboard channel";
    // The host counts device pixels and widgets count logical ones, rounded up: at a ratio of
    // 1.75, 300 becomes 171.4 and then 172.
    const int covered = static_cast<int>(std::ceil(300.0 / app->devicePixelRatioF()));
    // The result is ignored because the expectation after it reports both numbers.
    waitUntil([&] { return bottom() == bottomBefore - covered; });
    EXPECT_EQ(bottom(), bottomBefore - covered);

    ASSERT_TRUE(sendInset(0.0).ok());
    waitUntil([&] { return bottom() == bottomBefore; });
    EXPECT_EQ(bottom(), bottomBefore);
}

} // namespace
