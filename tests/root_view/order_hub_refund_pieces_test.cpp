// Refunds from the order hub inside the running program with this terminal's own refund pieces:
// the refund dialog as the picker, the refund posted with the manager's PIN, the refund receipt
// recorded in print history and the hub's message.
#include "order_hub_fixture.h"

#include "escpos_support.h"
#include "fake_printer.h"
#include "manual_clock.h"
#include "refund_documents.h"

#include "peripheral/escpos/printer_columns.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/print_delivery_record.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"

#include <QCheckBox>

namespace {

using namespace hub_root_test;

const QString kRefundOrder = QStringLiteral("/api/v3/orders/9120");
const QString kRefundPayments = QStringLiteral("/api/v3/orders/9120/payments");
const QString kRefundPinCheck = QStringLiteral("/api/v3/users/sign_in_with_pin");
const QByteArray kRefundManager = R"({"data": {"id": "4", "type": "user",
    "attributes": {"name": "Mo", "is_manager": true}, "relationships": {}}})";

class OrderHubRefundPieces : public OrderHubInRoot
{
protected:
    template<typename W> W *find(const char *name) const
    {
        return app->findChild<W *>(QString::fromLatin1(name));
    }
    QString toastText() const
    {
        const PosToastHost *host = PosToastHost::of(hub());
        return host && host->current() ? host->current()->message() : QString();
    }
};

TEST_F(OrderHubRefundPieces, ACashRefundGoesThroughTheRefundDialogAndPrintsItsReceipt)
{
    HubOrder listed = hubTakeAway("9120", 812);
    listed.payment = "paid";
    serveFirstPage(hubPage({ listed }));
    const QByteArray document = refund_documents::paidOrder("cash", "Cash", 1, "10.00");
    server.on("GET", kRefundOrder, FakeResponse::json(document));
    server.on("POST", kRefundPayments, FakeResponse::json(document));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));
    server.on("POST", kRefundPinCheck, FakeResponse::json(kRefundManager));

    QCoro::connect(hubState().refundAction(hubState().orders().first()), hub(), [] {});
    typeManagerPin(QStringLiteral("4826"));
    ASSERT_TRUE(waitUntil([&] { return find<QCheckBox>("refundLineTick_0") != nullptr; }, 5s));
    find<QCheckBox>("refundLineTick_0")->click();
    find<PosPressable>("refundLineMinus_0")->press();
    find<PosPressable>("refundConfirm")->press();
    ASSERT_TRUE(waitUntil([&] { return find<PosPressable>("confirmRefundConfirm") != nullptr; }));
    find<PosPressable>("confirmRefundConfirm")->press();

    ASSERT_TRUE(
        waitUntil([&] { return !server.requestsTo("POST", kRefundPayments).isEmpty(); }, 5s));
    EXPECT_EQ(server.requestsTo("POST", kRefundPayments).first().body.toStdString(),
        R"({"order_payment":{"amount":-5.0,"payment_method_id":1,"user_pin":"4826"}})");
    ASSERT_TRUE(waitUntil([&] { return toastText().endsWith(u"5.00 recorded"); }, 5s))
        << toastText().toStdString();
    const QList<PrintDeliveryRecord> history
        = awaitTask(services().get<PrinterService>()->getPrintDeliveries());
    const bool recorded = std::any_of(history.begin(), history.end(),
        [](const PrintDeliveryRecord &r) { return r.destination == u"customer:refund"; });
    EXPECT_TRUE(recorded) << "the refund receipt is in print history";
    EXPECT_FALSE(hubState().isRefunding());
}

// --- A card leg refunded on the Viva terminal ---------------------------------------------------

const QString kVivaRefundStatus = QStringLiteral("/api/v3/viva/terminals/t1/status");
const QString kVivaRefundCancel = QStringLiteral("/api/v3/viva/terminals/t1/cancel");
const QByteArray kVivaRefundStarted
    = R"({"meta":{"viva_refund":{"session_id":"r1","terminal_id":"t1"}}})";
// The company without a currency symbol: amounts read in pounds.
const QByteArray kPoundsCompany = R"({"data": {"id": "c-1", "type": "company",
    "attributes": {"name": "Acme Pizza", "white_label": true, "logo": {"url": null}},
    "relationships": {}}})";

QByteArray vivaRefundStatus(const char *action)
{
    return QByteArray(R"({"data":{"session_id":"r1","action_status":")") + action + R"("}})";
}

// Order #812 paid £12.50 in cash and £12.50 by card on the Viva terminal; the terminal's polls
// run on timers and a clock the test moves, the refund receipt goes to a printer on loopback.
class OrderHubVivaRefund : public OrderHubRefundPieces
{
protected:
    void SetUp() override
    {
        OrderHubRefundPieces::SetUp();
        app_main::overrideOrderHub({ timers, dialogs, nullptr, nullptr, vivaTimers, std::nullopt });
        server.on("GET", "/api/v3/companies", FakeResponse::json(kPoundsCompany));
        const QString printerAddress = QStringLiteral("127.0.0.1:%1").arg(printer.port());
        prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(printerAddress), 48);
        awaitTask(config->setCustomerPrinter(printerAddress));
        HubOrder listed = hubTakeAway("9120", 812);
        listed.payment = "paid";
        serveFirstPage(hubPage({ listed }));
        // The web-order engine's own reads, due every 30 s: on a busy machine the deadline test
        // outlasts a pass, whose refused read would be told as a toast of its own.
        server.on("GET", kOrders, FakeResponse::json(hubPage({})));
        server.on("GET", kRefundOrder,
            FakeResponse::json(refund_documents::paidOrderWithLegs("25.00",
                { { "cash", "Cash", 1, "12.50" },
                    { "viva", "Viva", 3, "12.50", std::string("V1") } })));
        server.on("POST", kRefundPayments, FakeResponse::json(kVivaRefundStarted));
        server.on("GET", kVivaRefundStatus, FakeResponse::json(vivaRefundStatus("in_progress")));
    }

    // From the order's panel to the terminal: the manager's PIN, the card leg picked in the
    // refund dialog with one of the two units, the confirmation, and the Viva screen up.
    void refundTheCardLeg()
    {
        openHub();
        ASSERT_TRUE(waitUntil([&] { return listModel().rows.size() == 1 && settled(); }, 5s));
        server.on("POST", kRefundPinCheck, FakeResponse::json(kRefundManager));
        openPanel(QStringLiteral("9120"));
        pressPanelRefund();
        typeManagerPin(QStringLiteral("4826"));

        ASSERT_TRUE(waitUntil([&] { return find<QWidget>("refundLegPicker") != nullptr; }, 5s));
        PosPressable *cardLeg = nullptr;
        for (auto *leg : app->findChildren<PosPressable *>()) {
            if (leg->objectName().startsWith(u"refundLeg_")
                && leg->accessibleName().startsWith(
                    u"Card \u00b7 Visa ****4242 \u2014 back to the card")) {
                cardLeg = leg;
            }
        }
        ASSERT_NE(cardLeg, nullptr) << "the card leg is offered";
        EXPECT_FALSE(find<PosPressable>("refundConfirm")->isEnabled()) << "no leg chosen yet";
        cardLeg->press();
        find<QCheckBox>("refundLineTick_0")->click();
        find<PosPressable>("refundLineMinus_0")->press();
        find<PosPressable>("refundConfirm")->press();
        ASSERT_TRUE(waitUntil([&] { return find<QLabel>("confirmRefundText") != nullptr; }));
        EXPECT_EQ(find<QLabel>("confirmRefundText")->text(),
            QStringLiteral("Refund \u00a312.50 for order #812 back to the customer's card?"));
        find<PosPressable>("confirmRefundConfirm")->press();

        ASSERT_TRUE(waitUntil([&] { return find<QWidget>("vivaRefundDialog") != nullptr; }, 5s));
        const auto payments = server.requestsTo("POST", kRefundPayments);
        ASSERT_EQ(payments.size(), 1);
        EXPECT_EQ(payments.first().body.toStdString(),
            R"({"order_payment":{"amount":-12.5,"payment_method_id":3,"charge_id":"V1","user_pin":"4826"}})");
        bool titled = false;
        for (const QLabel *label : find<QWidget>("vivaRefundDialog")->findChildren<QLabel *>()) {
            titled = titled || label->text() == u"Refunding \u00a312.50 to the card";
        }
        EXPECT_TRUE(titled);
    }

    // One poll interval passes and the terminal's status is read once more.
    void poll()
    {
        const qsizetype before = polls();
        ASSERT_TRUE(waitUntil([&] { return vivaTimers->isArmed(1s); }, 5s));
        clock.advance(1s);
        ASSERT_TRUE(vivaTimers->fire(1s));
        ASSERT_TRUE(waitUntil([&] { return polls() > before; }, 5s));
    }
    qsizetype polls() const { return server.requestsTo("GET", kVivaRefundStatus).size(); }
    qsizetype cancels() const { return server.requestsTo("POST", kVivaRefundCancel).size(); }

    testing_support::ManualClock clock;
    std::shared_ptr<HandTimers> vivaTimers = std::make_shared<HandTimers>();
    testing_support::FakePrinter printer;
};

TEST_F(OrderHubVivaRefund, TheCardLegIsRefundedOnTheTerminalAndItsReceiptPrinted)
{
    ASSERT_NO_FATAL_FAILURE(refundTheCardLeg());
    poll();
    poll();
    EXPECT_NE(find<QWidget>("vivaRefundDialog"), nullptr) << "still waiting for the card";
    server.on("GET", kVivaRefundStatus, FakeResponse::json(vivaRefundStatus("succeeded")));
    poll();

    ASSERT_TRUE(waitUntil(
        [&] { return toastText() == u"Refunded \u00a312.50 to the customer's card"; }, 5s))
        << toastText().toStdString();
    EXPECT_EQ(find<QWidget>("vivaRefundDialog"), nullptr);
    EXPECT_EQ(cancels(), 0);
    EXPECT_EQ(server.requestsTo("POST", kRefundPayments).size(), 1)
        << "the terminal refunds the card: no payment is posted besides the start";
    ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() >= 1; }, 5s));
    const QStringList lines = printedLines(printer.allBytes());
    EXPECT_FALSE(lines.filter(QStringLiteral("REFUND")).isEmpty())
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("Refunded to Card \u00b7 Visa ****4242")).isEmpty())
        << lines.join('\n').toStdString();
    EXPECT_FALSE(hubState().isRefunding());
}

// The terminal never settles: at the deadline the till stops the terminal before it gives up, so
// a card tapped late cannot be refunded unnoticed; nothing is printed.
TEST_F(OrderHubVivaRefund, AtTheDeadlineTheTerminalIsStoppedBeforeTheOutcomeIsUnknown)
{
    const auto cancelAnswered = std::make_shared<CompletionSignal>();
    server.on("POST", kVivaRefundCancel, FakeResponse::json("{}").until(cancelAnswered));
    ASSERT_NO_FATAL_FAILURE(refundTheCardLeg());
    for (int second = 1; second <= 200; ++second) {
        ASSERT_NO_FATAL_FAILURE(poll()) << "second " << second;
        if (second < 200) {
            EXPECT_EQ(cancels(), 0);
        }
    }
    ASSERT_TRUE(waitUntil([&] { return cancels() == 1; }, 5s));
    // The last poll's answer has been handled; only the held cancel is open.
    ASSERT_TRUE(waitForQuietNetwork(kVivaRefundCancel));
    EXPECT_FALSE(vivaTimers->isArmed(1s)) << "no poll after the deadline";
    EXPECT_NE(find<QWidget>("vivaRefundDialog"), nullptr) << "open until the terminal stops";
    EXPECT_TRUE(toastText().isEmpty()) << toastText().toStdString();

    cancelAnswered->finish();
    ASSERT_TRUE(waitUntil(
        [&] {
            return toastText()
                == u"Refund status unknown: No response from the Viva terminal. Check the order "
                   u"before trying again.";
        },
        5s))
        << toastText().toStdString();
    EXPECT_EQ(polls(), 200);
    EXPECT_EQ(cancels(), 1);
    // The refund has ended (a receipt it printed would have been printed before that).
    ASSERT_TRUE(waitUntil([&] { return !hubState().isRefunding(); }, 5s));
    ASSERT_TRUE(waitForQuietNetwork());
    EXPECT_EQ(printer.connectionCount(), 0) << "no refund receipt for a refund not known";
    EXPECT_FALSE(hubState().isRefunding());
}

} // namespace
