/*
 * Drives StatusBarPanel as the application would and reads the result from the accessible names of
 * its view's child widgets. Connectivity goes in through the static CacheOrderService, place, user
 * and version through the shared configuration, and time through a manual clock. An announced
 * status shows at once, but after moving the clock a test calls tick() to bring the waiting time
 * up to date. Because the connectivity state is shared by the whole process, it is reset around
 * each test.
 */
#include "shared/components/status_bar_panel.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "server/dto/user.h"
#include "shared/components/design/pos_status_bar_view.h"

#include "await.h"
#include "config_asset.h"
#include "manual_clock.h"
#include "temp_dir.h"

#include <QRegularExpression>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using S = ConnectivityStatus;

namespace {

// The panel at the bottom of a regular 1280×900 window, over a configuration read from a fresh
// asset; the clock only moves when the test moves it.
class StatusBarPanelTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Must come before the panel is built, since a new panel starts from the last announced
        // status and would show one left by an earlier test.
        CacheOrderService::resetForTests();
        config = testing_support::configFromAsset(tempPath(QStringLiteral("production.json")),
            R"({"apiUrl":"http://127.0.0.1:9","useWebSockets":false})");
        window.resize(1280, 900);
        auto *column = new QVBoxLayout(&window);
        // The stretch takes the spare height, which pushes the panel to the bottom.
        column->addStretch(1);
        panel = new StatusBarPanel(config, std::nullopt, &window);
        column->addWidget(panel);
        window.show();
    }
    void TearDown() override { CacheOrderService::resetForTests(); }

    // A missing part reads as a marker text, so a test can expect absence and a null widget is not
    // dereferenced.
    QString text(const char *name) const
    {
        const QWidget *w = panel->view()->findChild<QWidget *>(QString::fromUtf8(name));
        return w ? w->accessibleName() : QStringLiteral("<absent>");
    }

    // Members are destroyed in reverse order, so the window and the panel it owns go before the
    // configuration and the clock.
    testing_support::ManualClock clock;
    std::shared_ptr<AppConfig> config;
    QWidget window;
    StatusBarPanel *panel = nullptr;
};

TEST_F(StatusBarPanelTest, ConnectingTurnsOfflineAfter45Seconds)
{
    CacheOrderService::emitConnectivity(S::connecting);
    EXPECT_EQ(text("statusBarConnection"), QStringLiteral("Reconnecting · 0s"));
    clock.advance(44s);
    panel->tick();
    EXPECT_EQ(text("statusBarConnection"), QStringLiteral("Reconnecting · 44s"));
    EXPECT_FALSE(panel->view()->isOffline());
    // The status is still connecting; reaching 45 seconds alone turns the bar offline, while 44
    // did not.
    clock.advance(1s);
    panel->tick();
    EXPECT_EQ(text("statusBarConnection"), QStringLiteral("Offline · 45s · orders won't sync"));
    EXPECT_TRUE(panel->view()->isOffline());

    CacheOrderService::emitConnectivity(S::connected);
    EXPECT_EQ(text("statusBarConnection"), QStringLiteral("Online"));
}

TEST_F(StatusBarPanelTest, DroppedChannelCountsTheTimeAway)
{
    CacheOrderService::emitConnectivity(S::connected);
    CacheOrderService::emitConnectivity(S::disconnected);
    // Counted from the disconnected announcement: 125 seconds is 2 minutes and 5 seconds, with the
    // seconds padded to two digits.
    clock.advance(125s);
    panel->tick();
    EXPECT_EQ(text("statusBarConnection"), QStringLiteral("Offline · 2m 05s · orders won't sync"));
}

TEST_F(StatusBarPanelTest, StartsFromTheLastAnnouncedStatus)
{
    CacheOrderService::emitConnectivity(S::connected);
    // Built after the announcement, so it has to fetch the stored status instead of hearing it. As
    // a local object it is destroyed before its parent window and leaves the parent's child list,
    // so it is not deleted twice.
    StatusBarPanel late(config, std::nullopt, &window);
    const QWidget *connection
        = late.view()->findChild<QWidget *>(QStringLiteral("statusBarConnection"));
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->accessibleName(), QStringLiteral("Online"));
}

TEST_F(StatusBarPanelTest, ReadsTheConfigurationAtEveryTick)
{
    CacheOrderService::emitConnectivity(S::connected);
    EXPECT_EQ(text("statusBarApi"), QStringLiteral("<absent>")) << "nothing recorded is fine";
    EXPECT_EQ(text("statusBarOrder"), QStringLiteral("No order yet"));

    config->setLastStatus(404, QStringLiteral("Not Found"));
    auto terminal = std::make_shared<TerminalDetails>();
    terminal->id = QStringLiteral("12");
    terminal->name = QStringLiteral("Front");
    terminal->storeId = QStringLiteral("7");
    terminal->apiKey = QStringLiteral("key");
    // Registration is asynchronous; waiting here makes sure the terminal is in the configuration
    // before the texts are read.
    testing_support::awaitTask(config->registerTerminal(terminal));
    auto user = std::make_shared<User>();
    user->profile = Profile();
    user->profile->firstName = QStringLiteral("Ann");
    config->setUser(user);
    config->setPackageInfo(PackageInfo { QStringLiteral("1.4.0"), QStringLiteral("7") });
    panel->setOrderId(QStringLiteral("55"));

    EXPECT_EQ(text("statusBarApi"), QStringLiteral("API error 404 · Not Found"));
    EXPECT_EQ(text("statusBarPlace"), QStringLiteral("Till Front · Terminal 12 · Store 7"));
    EXPECT_EQ(text("statusBarUser"), QStringLiteral("Ann"));
    EXPECT_EQ(text("statusBarOrder"), QStringLiteral("Order #55"));
    EXPECT_EQ(text("statusBarVersion"), QStringLiteral("v1.4.0"));
}

TEST_F(StatusBarPanelTest, ClockFollowsTheInjectedTime)
{
    const QString before = text("statusBarClock");
    // A full minute changes the HH:mm text whatever second the clock started at, so the starting
    // time need not be known.
    clock.advance(60s);
    panel->tick();
    const QString after = text("statusBarClock");
    EXPECT_NE(before, after);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(after).hasMatch())
        << after.toStdString();
}

TEST_F(StatusBarPanelTest, ShortWindowUsesTheCompactTexts)
{
    CacheOrderService::emitConnectivity(S::disconnected);
    // At 790 pixels high the bar takes its 26 pixel form and drops the part about orders. Spinning
    // the event loop lets the resize arrive before the tick.
    window.resize(1280, 790);
    testing_support::spin();
    panel->tick();
    EXPECT_EQ(text("statusBarConnection"), QStringLiteral("Offline · 0s"));
    EXPECT_EQ(panel->view()->height(), 26);
}

} // namespace
