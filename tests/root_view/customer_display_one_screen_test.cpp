// On a machine with one screen the customer display has nowhere to go: no window is shown and a
// remote switch of the terminal's "customer_display" is refused.
#include "root_fixture.h"

#include "peripheral/customer_display_payload.h"
#include "peripheral/customer_display_service.h"
#include "services/terminal_settings_application.h"

#include "platform/presentation_display.h"

#include "screen_presentation_display.h"

#include <QGuiApplication>

namespace root_test {
namespace customer_display_one_screen_test {

class OneScreenDisplay : public RootViewTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 1);
        window = std::make_shared<platform::ScreenPresentationDisplay>(
            [](platform::PresentationChannel &) { return std::make_unique<QWidget>(); },
            platform::ScreenPresentationDisplay::Options {});
        customerDisplay.window = window;
        RootViewTest::SetUp();
    }

    std::shared_ptr<platform::ScreenPresentationDisplay> window;
};

TEST_F(OneScreenDisplay, ShowsNothingAndRefusesARemoteSwitch)
{
    signInToOrderTaking();
    EXPECT_FALSE(window->isSupported());
    EXPECT_EQ(window->window(), nullptr);

    auto settings = services().get<TerminalSettingsApplication>();
    try {
        awaitTask(settings->apply(
            terminalDocument(kTerminalId, QStringLiteral(R"("customer_display": false)")),
            kTerminalId, true));
        ADD_FAILURE() << "the switch was taken";
    } catch (const SettingsApplicationException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("unsupported_customer_display"));
    }
    EXPECT_NE(config->terminalDetails()->customerDisplay, std::optional<bool>(false));
    EXPECT_EQ(window->window(), nullptr);
}

// Tried by hand on one screen (POS_CUSTOMER_DISPLAY=window) the display is an ordinary window;
// without a window manager to move it, it must come up wholly on the screen: beside the till's
// window where there is room, never over it then, and on the screen when the till fills it.
class DisplayWindowByHand : public RootViewTest
{
protected:
    void SetUp() override
    {
        platform::ScreenPresentationDisplay::Options options;
        options.byHand = true;
        options.handSize = handSize;
        options.tillWindow = [this]() -> QWidget * { return app.get(); };
        window = std::make_shared<platform::ScreenPresentationDisplay>(
            [](platform::PresentationChannel &) { return std::make_unique<QWidget>(); },
            std::move(options));
        customerDisplay.window = window;
        RootViewTest::SetUp();
    }

    bool onScreen() const
    {
        return app->screen()->availableGeometry().contains(window->window()->frameGeometry());
    }

    QSize handSize { 1024, 600 };
    std::shared_ptr<platform::ScreenPresentationDisplay> window;
};

TEST_F(DisplayWindowByHand, ComesUpOnTheScreenThatTheTillFills)
{
    signInToOrderTaking();
    ASSERT_TRUE(waitUntil([&] { return window->window() && window->window()->isVisible(); }));
    const QRect screen = app->screen()->availableGeometry();
    ASSERT_GE(app->width(), screen.width()) << "the till fills the screen";
    EXPECT_TRUE(onScreen()) << "display at " << window->window()->x() << ","
                            << window->window()->y() << " on a screen of " << screen.width() << "x"
                            << screen.height();
    // Never over the order panel's Pay, nor the middle of the screen where the PIN pad and the
    // dialogs sit.
    const QWidget *pay = app->findChild<QWidget *>(QStringLiteral("orderPanelPay"));
    ASSERT_NE(pay, nullptr);
    const QRect payOnScreen(pay->mapToGlobal(QPoint(0, 0)), pay->size());
    EXPECT_FALSE(window->window()->frameGeometry().intersects(payOnScreen));
    EXPECT_GT(window->window()->frameGeometry().left(), screen.center().x());
}

class SmallDisplayWindowByHand : public DisplayWindowByHand
{
protected:
    SmallDisplayWindowByHand() { handSize = QSize(200, 150); }
};

TEST_F(SmallDisplayWindowByHand, ComesUpBesideTheTillsWindowWhereThereIsRoomAndFollowsIt)
{
    signInToOrderTaking();
    ASSERT_TRUE(waitUntil([&] { return window->window() && window->window()->isVisible(); }));
    const QRect screen = app->screen()->availableGeometry();
    app->setGeometry(screen.left(), screen.top(), screen.width() - 300, screen.height());
    ASSERT_TRUE(waitUntil([&] {
        return !window->window()->frameGeometry().intersects(app->frameGeometry());
    })) << "display at "
        << window->window()->x() << "," << window->window()->y();
    EXPECT_TRUE(onScreen());
    // The till's window grows to fill the screen: the display stays on it.
    app->setGeometry(screen);
    ASSERT_TRUE(waitUntil([&] { return onScreen(); }))
        << "display at " << window->window()->x() << "," << window->window()->y();
}

// A screen plugged in after a start on one screen is used at once, not at the next settings apply.
class ScreenPluggedLater : public RootViewTest
{
protected:
    void SetUp() override
    {
        customerDisplay.window = window;
        RootViewTest::SetUp();
    }

    std::shared_ptr<platform::RecordingPresentationDisplay> window
        = std::make_shared<platform::RecordingPresentationDisplay>(false);
};

TEST_F(ScreenPluggedLater, ShowsTheIdleTheTillHolds)
{
    signInToOrderTaking();
    const auto display = services().get<CustomerDisplayService>();
    ASSERT_TRUE(
        waitUntil([&] { return display->current().currencySymbol == QStringLiteral("€"); }));
    EXPECT_EQ(window->showCalls, 0);

    window->setSupported(true);
    EXPECT_TRUE(window->shown);
    EXPECT_TRUE(display->supported());
    ASSERT_FALSE(window->sent.isEmpty());
    const CustomerDisplayPayload shown = CustomerDisplayPayload::fromBytes(window->sent.last());
    EXPECT_EQ(shown.mode, DisplayMode::idle);
    EXPECT_EQ(shown.currencySymbol, QStringLiteral("€"));

    // With the screen there, a remote switch is taken.
    ASSERT_TRUE(waitUntil([&] { return config->settingsSafety().isSafe(); }, 5s));
    auto settings = services().get<TerminalSettingsApplication>();
    EXPECT_TRUE(awaitTask(settings->apply(
        terminalDocument(kTerminalId, QStringLiteral(R"("customer_display": false)")), kTerminalId,
        true)));
    EXPECT_FALSE(window->shown);
    EXPECT_EQ(config->terminalDetails()->customerDisplay, std::optional<bool>(false));
}

} // namespace customer_display_one_screen_test
} // namespace root_test
