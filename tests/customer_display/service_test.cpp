/*
 * Drives the customer display service through its public calls and checks both sides of it: the
 * payload it holds in current() and the bytes that reach a recorded window. The fixture fills the
 * configuration, then builds the service over the real bridge, and a test starts the display with
 * bootstrap() or applyTerminalSettings(). Payments and cleared tills then change the payload,
 * which is sent when it differs from the last one. The thank-you period runs on hand-driven
 * timers, so no test waits for it. The window's support flag plays the second screen, and the
 * terminal's switch decides whether that screen is used.
 */
#include "display_config.h"

#include "peripheral/customer_display_service.h"
#include "server/dto/terminal_details.h"

#include "platform/presentation_display.h"

#include "await.h"
#include "hand_timers.h"
#include "row_name.h"

#include <gtest/gtest.h>

using testing_support::awaitTask;
using testing_support::HandTimers;

namespace {

// The service over the real bridge and a recorded window, on hand-driven timers.
class DisplayService : public display_test::DisplayConfigTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the lines below already use its config.
        DisplayConfigTest::SetUp();
        config->setStoreName(QStringLiteral("High St"));
        config->setIdleImageUrls({ QStringLiteral("https://img.example/1.jpg") });
        service = std::make_unique<CustomerDisplayService>(
            config, std::make_shared<PresentationCustomerDisplayBridge>(window), timers);
    }

    // The payloads that reached the window, read back.
    QList<CustomerDisplayPayload> received() const
    {
        // Decoding with fromBytes lets the tests compare whole payloads, so a field lost in
        // writing or reading would show up as a difference.
        QList<CustomerDisplayPayload> out;
        for (const QByteArray &bytes : window->sent) {
            out.append(CustomerDisplayPayload::fromBytes(bytes));
        }
        return out;
    }

    // Registers a terminal whose customerDisplay is on, off or, with nullopt, unset. The tests
    // follow it with applyTerminalSettings(), which makes the service act on the new value.
    void setDisplaySwitch(std::optional<bool> on)
    {
        testing_support::registerTestTerminal(
            *config, [on](TerminalDetails &t) { t.customerDisplay = on; });
    }

    // Shared with the bridge, so a test can switch screen support and read the counters even after
    // the service is destroyed.
    std::shared_ptr<platform::RecordingPresentationDisplay> window
        = std::make_shared<platform::RecordingPresentationDisplay>();
    std::shared_ptr<HandTimers> timers = std::make_shared<HandTimers>();
    // Held by pointer so that a test can destroy the service early with reset().
    std::unique_ptr<CustomerDisplayService> service;
};

const auto kThanks = CustomerDisplayService::kThanksPeriod;

TEST_F(DisplayService, BootstrapShowsTheWindowWithTheIdleOnHand)
{
    awaitTask(service->bootstrap());
    EXPECT_TRUE(window->shown);
    ASSERT_EQ(window->sent.size(), 1);
    // bootstrap() sends the payload as it stands, still the default one, although the
    // configuration already has a store name. The store's own idle goes out with the first
    // refreshIdleConfig() below.
    EXPECT_EQ(received().at(0), CustomerDisplayPayload());

    // The same idle built twice goes out once.
    service->refreshIdleConfig();
    service->refreshIdleConfig();
    // The reset builds the same idle again, so the total stays at two: the default payload and the
    // High St one.
    service->resetToIdle();
    ASSERT_EQ(window->sent.size(), 2);
    EXPECT_EQ(received().at(1).storeName, QStringLiteral("High St"));
}

TEST_F(DisplayService, WithoutASecondScreenNothingIsShown)
{
    window->setSupported(false);
    awaitTask(service->applyTerminalSettings());
    EXPECT_FALSE(service->supported());
    EXPECT_EQ(window->showCalls, 0);
    // The payload is still kept.
    EXPECT_EQ(service->current().storeName, QStringLiteral("High St"));
}

TEST_F(DisplayService, AColourChangeAloneIsNotSent)
{
    awaitTask(service->applyTerminalSettings());
    // Counted after the first idle has gone out, so only the colour change could raise it.
    const qsizetype sent = window->sent.size();
    config->setPrimaryColorValue(0xFF112233u);
    service->refreshIdleConfig();
    // The colour is left out of the payload, so the rebuilt idle equals the one already sent and
    // is dropped.
    EXPECT_EQ(window->sent.size(), sent);
    EXPECT_FALSE(service->current().primaryColorValue);
}

TEST_F(DisplayService, ThanksHoldsForFiveSecondsAndThenIdleCarriesTheNewConfiguration)
{
    awaitTask(service->applyTerminalSettings());
    service->showPaymentApproved(41);
    EXPECT_EQ(service->current().mode, DisplayMode::thanks);
    EXPECT_EQ(service->current().completedOrderNumber, 41);
    EXPECT_EQ(timers->armed(), std::vector { kThanks });

    // During the thank-you neither a new configuration nor a cleared till changes the screen.
    config->setStoreName(QStringLiteral("Market Sq"));
    // Counted after the thank-you was sent, so a refresh or reset that got through would show as
    // one more.
    const qsizetype sent = window->sent.size();
    service->refreshIdleConfig();
    service->resetToIdle();
    EXPECT_EQ(window->sent.size(), sent);
    EXPECT_EQ(service->current().mode, DisplayMode::thanks);

    // Firing the timer ends the hold. The idle is built from the configuration as it is now, so
    // the store name skipped during the thank-you appears here.
    ASSERT_TRUE(timers->fire(kThanks));
    EXPECT_EQ(service->current().mode, DisplayMode::idle);
    EXPECT_EQ(service->current().storeName, QStringLiteral("Market Sq"));
    EXPECT_EQ(received().last(), service->current());
    EXPECT_TRUE(timers->armed().empty());
    // After it, a cleared till resets as usual.
    service->resetToIdle();
    // The one extra payload is the idle sent when the timer fired. The last reset builds an equal
    // idle and sends nothing.
    EXPECT_EQ(window->sent.size(), sent + 1);
}

TEST_F(DisplayService, ASecondApprovalRestartsTheFiveSeconds)
{
    awaitTask(service->applyTerminalSettings());
    service->showPaymentApproved(41);
    service->showPaymentApproved(42);
    // One timer, not two: the second approval replaces the first one's timer. Otherwise the
    // thank-you for 42 would be cut short by the timer of 41.
    EXPECT_EQ(timers->armed(), std::vector { kThanks });
    EXPECT_EQ(service->current().completedOrderNumber, 42);
    EXPECT_EQ(received().last().completedOrderNumber, 42);
    ASSERT_TRUE(timers->fire(kThanks));
    EXPECT_FALSE(timers->fire(kThanks));
    EXPECT_EQ(service->current().mode, DisplayMode::idle);
}

TEST_F(DisplayService, SwitchedOffHidesTheWindowCancelsTheTimerAndKeepsThePayload)
{
    setDisplaySwitch(std::nullopt); // unset counts as on
    awaitTask(service->applyTerminalSettings());
    EXPECT_TRUE(window->shown);
    service->showPaymentApproved(7);

    setDisplaySwitch(false);
    awaitTask(service->applyTerminalSettings());
    EXPECT_FALSE(window->shown);
    // With the timer cancelled nothing ends the thank-you by itself, so the mode stays thanks
    // while the window is hidden.
    EXPECT_TRUE(timers->armed().empty());
    EXPECT_EQ(service->current().mode, DisplayMode::thanks);

    // Back on: shown again; the thank-you stays until the till is cleared.
    setDisplaySwitch(true);
    awaitTask(service->applyTerminalSettings());
    EXPECT_TRUE(window->shown);
    EXPECT_EQ(service->current().mode, DisplayMode::thanks);
    // With a running timer this call would be ignored, as in the five-second test. Here the timer
    // was cancelled, so the reset takes effect at once.
    service->resetToIdle();
    EXPECT_EQ(service->current().mode, DisplayMode::idle);
}

// A screen plugged in after a start without one, under each state of the terminal's switch.
struct PluggedCase
{
    const char *name;
    // False leaves the terminal unregistered, and displaySwitch is then not applied.
    bool paired;
    std::optional<bool> displaySwitch;
    bool used;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PluggedCase. A failure then prints the row's name instead of raw bytes.
void PrintTo(const PluggedCase &c, std::ostream *out)
{
    *out << c.name;
}

class ScreenPluggedLater : public DisplayService, public ::testing::WithParamInterface<PluggedCase>
{
};

TEST_P(ScreenPluggedLater, IsUsedAtOnceUnlessSwitchedOff)
{
    const PluggedCase &c = GetParam();
    if (c.paired) {
        setDisplaySwitch(c.displaySwitch);
    }
    // The screen is taken away before the settings are applied, so the service starts with nothing
    // to show on.
    window->setSupported(false);
    awaitTask(service->applyTerminalSettings());
    ASSERT_EQ(window->showCalls, 0);

    // Plugged in: used at once, showing what the service holds (the store's idle).
    window->setSupported(true);
    EXPECT_TRUE(service->supported());
    EXPECT_EQ(window->shown, c.used);
    if (c.used) {
        ASSERT_FALSE(window->sent.isEmpty());
        EXPECT_EQ(received().last(), service->current());
        EXPECT_EQ(received().last().storeName, QStringLiteral("High St"));
    }

    // Unplugged and plugged in again: used again.
    window->setSupported(false);
    EXPECT_FALSE(service->supported());
    window->setSupported(true);
    // One show for each time the screen was plugged in, or none at all when the terminal's switch
    // is off.
    EXPECT_EQ(window->showCalls, c.used ? 2 : 0);

    // Once the service is gone, screens coming and going reach nothing.
    service.reset();
    // The window outlives the service here. A support change must no longer call into the
    // destroyed service, and the show count stays where it was.
    window->setSupported(false);
    window->setSupported(true);
    EXPECT_EQ(window->showCalls, c.used ? 2 : 0);
}

// Unpaired and unset both count as on; only an explicit false keeps the screen unused.
INSTANTIATE_TEST_SUITE_P(Switch, ScreenPluggedLater,
    ::testing::Values(PluggedCase { "Unpaired", false, std::nullopt, true },
        PluggedCase { "SwitchUnset", true, std::nullopt, true },
        PluggedCase { "SwitchOn", true, true, true },
        PluggedCase { "SwitchOff", true, false, false }),
    testing_support::rowName);

} // namespace
