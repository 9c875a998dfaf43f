// The payment screen on the running order-taking screen: a signed-in terminal with a cart, the
// back office's tenders and note values, and short ways to press, key and read the screen. (The
// fixture's store counts in euros.)
#pragma once

#include "root_fixture.h"

#include "pages/payment/order_details_payment.h"
#include "pages/payment/payment_screen.h"
#include "pages/payment/payment_success_dialog.h"
#include "peripheral/cash_drawer/cash_drawer.h"
#include "peripheral/track_receipts_controller.h"
#include "server/json/parsed_json.h"
#include "services/terminal_settings_sync.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/pos_dialog.h"
#include "shared/services/broadcast_service.h"
#include "utils/completion_signal.h"

#include "fake_printer.h"
#include "hand_timers.h"

#include <QLabel>
#include <QTest>

namespace root_test {
// Named, not anonymous: the test files share one unity translation unit.
namespace payment_screen_test {

inline const QByteArray kOpenShift = R"({"success": true, "shift": {"id": "7", "terminal_id": 12,
    "opening_amount": 50, "start_time": "2026-01-05T08:00:00Z"}})";

inline QByteArray orderAnswer(const char *paymentStatus, double due)
{
    return QStringLiteral(R"({"data": {"id": "107", "type": "order", "attributes": {
        "order_id": 812, "created_at": "2026-01-05T10:00:00Z", "order_status": "toprepare",
        "payment_status": "%1", "payment_due": %2, "order_type_code": "take_away",
        "sub_total": 12.5, "total": 12.5}, "relationships": {}}})")
        .arg(QLatin1String(paymentStatus))
        .arg(due, 0, 'f', 2)
        .toUtf8();
}

// The paid order as the back office answers a cash payment: its payment and method included.
inline const QByteArray kPaidInCash = R"({"data": {"id": "107", "type": "order", "attributes": {
    "order_id": 812, "created_at": "2026-01-05T10:00:00Z", "order_status": "toprepare",
    "payment_status": "paid", "payment_due": 0, "order_type_code": "take_away",
    "sub_total": 12.5, "total": 12.5},
    "relationships": {"order_payments": {"data": [{"id": "p1", "type": "payment"}]}}},
    "included": [
    {"id": "p1", "type": "payment", "attributes": {"id": 1, "amount": "12.5", "tendered": "20.0",
        "change": "7.5"}, "relationships": {"payment_method": {"data": {"id": "1",
        "type": "payment_method"}}}},
    {"id": "1", "type": "payment_method", "attributes": {"id": 1, "payment_name": "Cash",
        "payment_type": "cash"}}]})";

inline const QByteArray kTenders = R"({"data":[
    {"id":"1","type":"payment_method","attributes":{"id":1,"payment_name":"Cash","payment_type":"cash"}},
    {"id":"2","type":"payment_method","attributes":{"id":2,"payment_name":"Card","payment_type":"card"}},
    {"id":"3","type":"payment_method","attributes":{"id":3,"payment_name":"Stripe","payment_type":"stripe"}},
    {"id":"4","type":"payment_method","attributes":{"id":4,"payment_name":"Pay later","payment_type":"pay_later"}}]})";
inline const QByteArray kNoteValues = R"({"data":[
    {"id":"1","type":"note_value","attributes":{"value":5}},
    {"id":"2","type":"note_value","attributes":{"value":10}},
    {"id":"3","type":"note_value","attributes":{"value":20}}]})";

inline const QString kConfirm = QStringLiteral("/api/v3/orders/107/confirm");
inline const QString kPayments = QStringLiteral("/api/v3/orders/107/payments");

class PaymentInRoot : public RootViewTest
{
protected:
    void SetUp() override
    {
        RootViewTest::SetUp();
        // The printed-receipt records the payment's receipt keeps, as the start-up registers them.
        ControllerRegistry::global().put(
            std::make_shared<TrackReceiptsController>(config->preferences()));
        payment_success::useTimers(timers);
        server.on("GET", "/api/v3/shifts", FakeResponse::json(kOpenShift));
        server.on("POST", kConfirm, FakeResponse::json(orderAnswer("unpaid", 12.5)));
        server.on("POST", kPayments, FakeResponse::json(kPaidInCash));
        server.on("GET", "/api/v3/payment_methods", FakeResponse::json(kTenders));
        server.on("GET", "/api/v3/note_values", FakeResponse::json(kNoteValues));
    }

    void TearDown() override
    {
        RootViewTest::TearDown();
        payment_success::useTimers(nullptr);
    }

    // Signed in on the terminal with `terminalExtras` in its record, the drawer's waits on the
    // hand-fired timers and the window at `windowSize`.
    void signIn()
    {
        pairBeforeStart();
        startAndSignIn();
    }

    // Starts the program on the paired terminal and signs in with "1234".
    void startAndSignIn()
    {
        server.on("GET", "/api/v3/terminals/t-31",
            FakeResponse::json(terminalDocument(kTerminalId, terminalExtras)));
        server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kUser));
        MyAppState::Options options;
        options.pairingDelayMs = kPairingDelayMs;
        options.cashDrawer.timers = timers;
        options.readerTiming = readerTiming;
        app = std::make_unique<MyApp>(services(), options);
        app->resize(windowSize);
        app->show();
        ASSERT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::signIn; }, 20s));
        typeInto(&MyAppState::handleSignInPin, QStringLiteral("1234"));
        ASSERT_TRUE(
            waitUntil([&] { return state().home() == MyAppState::Home::orderTaking; }, 20s));
    }

    void signedInWithCart()
    {
        signIn();
        Order cart = margheritaCart(QStringLiteral("107"));
        services().get<BroadcastService>()->broadCastOrder(cart);
        ASSERT_TRUE(waitUntil([&] {
            return visible("orderPanelPay") != nullptr && visible("orderPanelPay")->isEnabled();
        }));
    }

    PosPressable *visible(const char *name) const
    {
        for (auto *candidate : app->findChildren<PosPressable *>(QLatin1String(name))) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    QString text(const char *name) const
    {
        for (auto *label : app->findChildren<QLabel *>(QLatin1String(name))) {
            if (label->isVisible()) {
                return label->text();
            }
        }
        return {};
    }

    void openPayment()
    {
        visible("orderPanelPay")->press();
        ASSERT_TRUE(waitUntil([&] { return visible("paymentConfirm") != nullptr; }, 20s))
            << server.requestsTo("GET", "/api/v3/payment_methods").size() << " tender reads, "
            << app->findChildren<QWidget *>(QStringLiteral("paymentScreen")).size() << " screens";
    }

    // Closes the payment screen on an order part-paid in cash. The order has gone to the kitchen
    // unpaid and the till clears 250 ms later: this returns once it has, so that an order put back
    // on the till next (as opening it again from Track does, on a screen built anew) is not taken
    // off again by that clearing, which can land after it on a busy machine.
    void closePartPaid()
    {
        visible("paymentClose")->press();
        ASSERT_TRUE(waitUntil([&] { return screen() == nullptr; }, 5s));
        ASSERT_TRUE(waitUntil([&] { return !state().cart().has_value(); }, 5s));
    }

    // Taps "+" until the bill is split evenly in `legs`; each tap waits for the panel rebuilt by
    // the one before, since a tap on the old panel is lost.
    void splitEvenlyInto(int legs)
    {
        for (int n = 2; n <= legs; ++n) {
            ASSERT_TRUE(waitUntil(
                [&] { return visible("splitMore") && visible("splitMore")->isEnabled(); }));
            visible("splitMore")->press();
            const QString chip = QStringLiteral("Split \u00b7 paying 1 of %1").arg(n);
            ASSERT_TRUE(waitUntil([&] { return text("paymentSplitChip").startsWith(chip); }));
        }
    }

    // Picks the tender by its card's name and confirms once Confirm is enabled.
    void confirmWith(const char *methodCard)
    {
        visible(methodCard)->press();
        ASSERT_TRUE(waitUntil([&] {
            auto *confirm = visible("paymentConfirm");
            return confirm && confirm->isEnabled();
        }));
        visible("paymentConfirm")->press();
    }

    PosKeypad *mainPad() const
    {
        for (auto *candidate : app->findChildren<PosKeypad *>(QStringLiteral("mainPad"))) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    // The view is rebuilt after each change, and the pad comes with the tenders, which may land
    // after the confirm button on a slow run: the key is pressed on the pad shown by then.
    void key(const QString &label)
    {
        ASSERT_TRUE(waitUntil([&] { return mainPad() != nullptr; }, 20s));
        mainPad()->keyNamed(label)->press();
        settleApp();
    }

    void keys(std::initializer_list<const char *> labels)
    {
        for (const char *label : labels) {
            key(QString::fromLatin1(label));
        }
    }

    // Cash 2000 on the €12.50 cart, confirmed; returns once the complete screen is up.
    void payCashWithChange()
    {
        openPayment();
        keys({ "2", "0", "0", "0" });
        ASSERT_TRUE(
            waitUntil([&] { return text("paymentChange") == QStringLiteral("Change due €7.50"); }));
        visible("paymentConfirm")->press();
        ASSERT_TRUE(waitUntil([&] { return visible("paymentSuccessNewOrder") != nullptr; }, 20s))
            << toasts().join("|").toStdString();
    }

    QStringList toasts() const
    {
        QStringList texts;
        for (PosToast *toast : app->window()->findChildren<PosToast *>()) {
            texts << toast->message();
        }
        return texts;
    }

    bool toastStartsWith(const QString &start) const
    {
        for (const QString &toast : toasts()) {
            if (toast.startsWith(start)) {
                return true;
            }
        }
        return false;
    }

    // What the reader session leaves behind after the first of two legs of €30.00: the cart
    // moved out of cart status and €10.00 taken.
    void takeTenOfThirtyOnTheReader()
    {
        ASSERT_NE(screen(), nullptr);
        Order moved;
        moved.id = QStringLiteral("107");
        moved.orderId = 812;
        moved.orderStatus = OrderStatus::unconfirmedUnpaid;
        moved.total = 30.0;
        moved.paymentDue = 20.0;
        screen()->state().setUpdatedOrder(moved);
        screen()->state().setMovedToAwaitingPayment(true);
        screen()->state().setReaderLegPaid(true);
    }

    order_details_payment::PaymentScreen *screen() const
    {
        return app->findChild<order_details_payment::PaymentScreen *>();
    }

    QString terminalExtras;
    // The card reader sessions' timers and clock; none: the process's own.
    std::optional<ReaderSessionTiming> readerTiming;
    QSize windowSize { 1280, 800 };
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
};

} // namespace payment_screen_test
} // namespace root_test
