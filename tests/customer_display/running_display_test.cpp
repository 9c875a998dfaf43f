// The customer display in the running program: the till on the first of two screens, the
// display's window on the second, fed by the till's own start-up, payments and settings.
#include "root_fixture.h"

#include "peripheral/customer_display/payload_listener.h"
#include "peripheral/customer_display/welcome_slideshow.h"
#include "peripheral/customer_display_service.h"
#include "services/terminal_settings_application.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/services/broadcast_service.h"

#include "screen_presentation_display.h"

#include "display_window.h"
#include "hand_timers.h"
#include "png_bytes.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

using namespace root_test;

// An open shift, served to the till when it asks for its shifts.
const QByteArray kOpenShift = R"({"success": true, "shift": {"id": "7", "terminal_id": 12,
    "opening_amount": 50, "start_time": "2026-01-05T08:00:00Z"}})";
const QByteArray kCashOnly = R"({"data":[{"id":"1","type":"payment_method",
    "attributes":{"id":1,"payment_name":"Cash","payment_type":"cash"}}]})";
// The order as confirmed, with 12.50 still to pay. Its id of 107 is what the request paths use,
// while order_id 812 is the number the customer sees on the thanks screen.
const QByteArray kUnpaid = R"({"data": {"id": "107", "type": "order", "attributes": {
    "order_id": 812, "created_at": "2026-01-05T10:00:00Z", "order_status": "toprepare",
    "payment_status": "unpaid", "payment_due": 12.5, "order_type_code": "take_away",
    "sub_total": 12.5, "total": 12.5}, "relationships": {}}})";
// The same order after payment: nothing is due, and one cash payment of 12.50 with no change is
// linked through p1 to payment method 1.
const QByteArray kPaid = R"({"data": {"id": "107", "type": "order", "attributes": {
    "order_id": 812, "created_at": "2026-01-05T10:00:00Z", "order_status": "toprepare",
    "payment_status": "paid", "payment_due": 0, "order_type_code": "take_away",
    "sub_total": 12.5, "total": 12.5},
    "relationships": {"order_payments": {"data": [{"id": "p1", "type": "payment"}]}}},
    "included": [
    {"id": "p1", "type": "payment", "attributes": {"id": 1, "amount": "12.5", "tendered": "12.5",
        "change": "0"}, "relationships": {"payment_method": {"data": {"id": "1",
        "type": "payment_method"}}}},
    {"id": "1", "type": "payment_method", "attributes": {"id": 1, "payment_name": "Cash",
        "payment_type": "cash"}}]})";

// Starts the till with a real second window for the display and a scripted server. The timers are
// held by the test, so the thanks period can be ended by hand.
class RunningDisplay : public RootViewTest
{
protected:
    void SetUp() override
    {
        // Without a second screen there is nowhere to place the display. A fatal failure in SetUp
        // also keeps the test body from running.
        ASSERT_EQ(QGuiApplication::screens().size(), 2)
            << "run with QT_QPA_PLATFORM=offscreen:configfile=tests/customer_display/"
               "two_screens.json (ctest sets it)";
        // As the program does: the display goes beside the till window's screen.
        platform::ScreenPresentationDisplay::Options options;
        // The till's window is looked up at each call because it does not exist yet at this point;
        // until it does, the answer is null.
        options.tillScreen = [this]() -> QScreen * { return app ? app->screen() : nullptr; };
        window = std::make_shared<platform::ScreenPresentationDisplay>(
            customer_display::secondaryDisplayMain, std::move(options));
        // Both are handed over ahead of the base SetUp, so whatever that prepares already finds
        // this window and these timers.
        customerDisplay.window = window;
        customerDisplay.timers = timers;
        RootViewTest::SetUp();
        // The display's idle look is pieced together from two replies: the name, the images and
        // the interval come from the store, the currency and the colour from the company. The
        // image addresses are relative and are served further down under /welcome/.
        server.on("GET", "/api/v3/store",
            FakeResponse::json(R"({"data": {"id": "s-1", "type": "store", "attributes": {
                "name": "High St", "logo": {"url": null}}, "relationships": {"online_setting":
                {"data": {"id": "os-1", "type": "online_setting"}}}}, "included": [{"id": "os-1",
                "type": "online_setting", "attributes": {"kiosk_welcome_images": [
                {"url": "welcome/1.png"}, {"url": "welcome/2.png"}],
                "kiosk_slideshow_interval": 6}}]})"));
        server.on("GET", "/api/v3/companies",
            FakeResponse::json(R"({"data": {"id": "c-1", "type": "company", "attributes": {
                "name": "Acme Pizza", "currency_symbol": "€", "currency": "EUR",
                "app_color1": "#6a1b9a"}, "relationships": {}}})"));
        // Each image is one flat colour, so a single pixel tells which of the two is on show.
        server.on("GET", "/welcome/1.png",
            FakeResponse::text(
                testing_support::solidPng({ 64, 48 }, Qt::darkYellow), 200, "image/png"));
        server.on("GET", "/welcome/2.png",
            FakeResponse::text(
                testing_support::solidPng({ 64, 48 }, Qt::darkCyan), 200, "image/png"));
        server.on("GET", "/api/v3/shifts", FakeResponse::json(kOpenShift));
        // Confirming the order leaves it unpaid, and posting the payment answers with the settled
        // order. That second reply is what completes the sale.
        server.on("POST", "/api/v3/orders/107/confirm", FakeResponse::json(kUnpaid));
        server.on("POST", "/api/v3/orders/107/payments", FakeResponse::json(kPaid));
        server.on("GET", "/api/v3/payment_methods", FakeResponse::json(kCashOnly));
        server.on("GET", "/api/v3/note_values", FakeResponse::json(R"({"data": []})"));
    }

    QWidget *display() const { return window->window(); }
    // Looked up anew at each call, since the listener replaces its screen when the mode changes.
    // Null while there is no display window, because qobject_cast passes null through.
    QWidget *displayScreen() const
    {
        auto *root = qobject_cast<CustomerPresentationApp *>(display());
        return root ? root->listener()->screen() : nullptr;
    }
    // Matches the whole text of a label, not a part of it, and is false while no screen exists, so
    // it can be polled from the start.
    bool displayShows(const QString &text) const
    {
        return displayScreen() && display_test::visibleTexts(displayScreen()).contains(text);
    }

    // Several buttons may bear the same object name, some of them hidden, so the first visible one
    // is taken. Null when there is none, which lets callers wait for a button to appear.
    PosPressable *visible(const char *name) const
    {
        for (auto *candidate : app->findChildren<PosPressable *>(QLatin1String(name))) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    // The cart arrives by broadcast and not by tapping products. The wait ends when the pay button
    // can be pressed, which payInCash() needs.
    void putCartOnTheTill()
    {
        Order cart = margheritaCart(QStringLiteral("107"));
        services().get<BroadcastService>()->broadCastOrder(cart);
        ASSERT_TRUE(waitUntil(
            [&] { return visible("orderPanelPay") && visible("orderPanelPay")->isEnabled(); }));
    }

    // Cash for the whole amount, confirmed on the payment screen.
    void payInCash()
    {
        visible("orderPanelPay")->press();
        ASSERT_TRUE(waitUntil([&] { return visible("paymentConfirm") != nullptr; }, 5s));
        // Finds the visible pad afresh each time, because a pointer kept from before a tap may
        // belong to a pad that has since been replaced.
        const auto pad = [&]() -> PosKeypad * {
            for (auto *candidate : app->findChildren<PosKeypad *>(QStringLiteral("mainPad"))) {
                if (candidate->isVisible()) {
                    return candidate;
                }
            }
            return nullptr;
        };
        ASSERT_TRUE(waitUntil([&] { return pad() != nullptr; }, 5s));
        // The digits 1, 2, 5, 0 match the 12.50 that kUnpaid leaves due.
        for (const char *digit : { "1", "2", "5", "0" }) {
            // QPointer turns null when the old pad is deleted, so a new pad that happens to get
            // the same address still counts as different.
            const QPointer<PosKeypad> pressed = pad();
            pressed->keyNamed(QString::fromLatin1(digit))->press();
            // The view, pad and all, is rebuilt after the tap; the next key is on the new pad.
            ASSERT_TRUE(waitUntil([&] { return pad() != nullptr && pad() != pressed.data(); }));
        }
        visible("paymentConfirm")->press();
    }

    std::shared_ptr<platform::ScreenPresentationDisplay> window;
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
};

TEST_F(RunningDisplay, FollowsStartUpPaymentsAndTheTerminalsSetting)
{
    signInToOrderTaking();
    // The till's window is on one screen, the display's covers the other.
    QScreen *till = app->screen();
    // Picks whichever screen the till is not on, so the test does not depend on the order of the
    // screens.
    QScreen *second = QGuiApplication::screens().at(0) == till ? QGuiApplication::screens().at(1)
                                                               : QGuiApplication::screens().at(0);
    // The window opens some time after sign-in, so it is polled for; display() may be null until
    // then.
    ASSERT_TRUE(waitUntil([&] { return display() && display()->isVisible(); }, 5s));
    EXPECT_EQ(display()->windowTitle(), QStringLiteral("Customer Display"));
    EXPECT_EQ(display()->screen(), second);
    EXPECT_EQ(display()->geometry(), second->geometry());

    // Idle with the store's name, its colour and its first image once the store is read.
    ASSERT_TRUE(waitUntil([&] { return displayShows(QStringLiteral("High St")); }, 5s));
    EXPECT_TRUE(displayShows(QStringLiteral("No items yet")));
    // In the company's currency, as on the till.
    ASSERT_TRUE(waitUntil([&] { return displayShows(QStringLiteral("€0.00")); }, 5s));
    // The store's colour may be painted a moment after its name and the currency.
    const auto bandFill = [&] {
        // Read from the current screen at each poll. The company's #6a1b9a with full opacity is
        // 0xFF6A1B9A.
        return display_test::fillOf(
            displayScreen()->findChild<QWidget *>(QStringLiteral("customerCartBand")))
            .rgba();
    };
    EXPECT_TRUE(waitUntil([&] { return bandFill() == 0xFF6A1B9Au; }, 5s)) << std::hex << bandFill();
    auto *slideshow = displayScreen()->findChild<WelcomeSlideshow *>();
    ASSERT_TRUE(slideshow);
    ASSERT_TRUE(waitUntil([&] { return !slideshow->image().isNull(); }, 5s));
    // Dark yellow is the picture served as welcome/1.png, so the store's first image is the one
    // shown first.
    EXPECT_EQ(slideshow->image().pixelColor(0, 0), QColor(Qt::darkYellow));
    EXPECT_EQ(slideshow->index(), 0);
    testing_support::settledPicture(display()).save(
        QStringLiteral(POS_BINARY_DIR "/gallery/customer_display/running_idle.png"));

    // A completed payment thanks the customer, and five seconds later idle is back.
    putCartOnTheTill();
    payInCash();
    ASSERT_TRUE(waitUntil([&] { return displayShows(QStringLiteral("Thank you!")); }, 5s));
    EXPECT_TRUE(displayShows(QStringLiteral("Order #812")));
    // Ends the thanks period at once instead of waiting for it. The assertion stops the test if
    // there was no such timer to fire.
    ASSERT_TRUE(timers->fire(CustomerDisplayService::kThanksPeriod));
    ASSERT_TRUE(waitUntil([&] { return displayShows(QStringLiteral("No items yet")); }, 5s));

    // The terminal's record switches the display off: the window goes. (Settings wait for the
    // payment-complete screen to close.)
    ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") != nullptr; }, 5s));
    visible("paymentSuccessNewOrder")->press();
    // Applying the record earlier would meet a till that is still busy with the sale, so the test
    // waits until the config reports that settings may change.
    ASSERT_TRUE(waitUntil([&] { return config->settingsSafety().isSafe(); }, 5s));
    auto settings = services().get<TerminalSettingsApplication>();
    // The task is awaited to its end, so the check that follows needs no polling. It still goes
    // through display(), which means the window is expected to be hidden while its object remains.
    ASSERT_TRUE(awaitTask(settings->apply(
        terminalDocument(kTerminalId, QStringLiteral(R"("customer_display": false)")), kTerminalId,
        true)));
    EXPECT_FALSE(display()->isVisible());
}

} // namespace
