// On a machine with one screen the customer display has nowhere to go: no window is shown and a
// remote switch of the terminal's "customer_display" is refused.
#include "root_fixture.h"

#include "services/terminal_settings_application.h"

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

} // namespace customer_display_one_screen_test
} // namespace root_test
