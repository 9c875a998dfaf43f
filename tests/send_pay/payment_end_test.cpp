// The end of a payment on the customer printer: the receipt, then the drawer's pulse, every time,
// however late the receipt's read or the printer's next connection.
#include "send_pay_fixture.h"

#include "pages/payment/model/payment_success_state.h"
#include "peripheral/cash_drawer/cash_drawer.h"

#include "row_name.h"

#include <QTest>

#include <ostream>

namespace send_pay_test {
namespace {

// One pulse of the drawer through a printer service of its own, as the payment dialog starts it.
QCoro::Task<void> pulseOnce(
    std::shared_ptr<AppConfig> config, std::shared_ptr<PrinterService> printers)
{
    CashDrawerOptions options;
    options.hold = std::chrono::milliseconds(20);
    CashDrawerPulse drawer(std::move(config), std::move(printers), options);
    co_await drawer.pulse();
}

// The pulse, its outcome settled when it ends.
QCoro::Task<void> pulseTold(std::shared_ptr<AppConfig> config,
    std::shared_ptr<PrinterService> printers, std::shared_ptr<DrawerOutcome> outcome)
{
    bool opened = false;
    try {
        co_await pulseOnce(std::move(config), std::move(printers));
        opened = true;
    } catch (...) { }
    outcome->settle(opened);
}

TEST_F(SendPayFixture, TheReceiptThenThePulseReachThePrinterEveryTime)
{
    registerTerminal(true);
    const std::shared_ptr<PaymentEnd> end = paymentEnd();
    const QByteArray pulse = CashDrawerPulse::initialiseBytes() + CashDrawerPulse::pulseBytes();
    QObject owner;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const std::chrono::milliseconds read((round % 4) * 70);
        const std::chrono::milliseconds turnaround((round % 3) * 50);
        printer.clear();
        printer.setOneAtATime(true, turnaround);
        const QString id = QStringLiteral("e%1").arg(round);
        server.on("GET", QStringLiteral("/api/v3/receipts/") + id,
            FakeResponse::json(orderAnswer(id.toUtf8().constData(), "toprepare")).after(read));
        PaymentCompletion paid;
        paid.order.id = id;
        paid.totalPence = 950;
        paid.tenderedPence = 1000;
        int pulsed = 0;
        paid.openDrawer = [this, &owner, &pulsed] {
            QCoro::connect(pulseOnce(config, printerService()), &owner, [&pulsed] { ++pulsed; });
        };
        successes.clear();
        bool ended = false;
        PaymentDialog::Callbacks opener;
        opener.onEnded = [&ended] { ended = true; };
        QCoro::connect(end->finish(paid, opener), &owner, [] {});

        ASSERT_TRUE(
            waitUntil([&] { return pulsed == 1 && printer.closedConnectionCount() == 2; }, 10s))
            << printer.connectionCount() << " connections";
        const QList<QByteArray> connections = printer.connections();
        ASSERT_EQ(connections.size(), 2);
        EXPECT_TRUE(connections[0].contains("9.50")) << "the receipt first";
        EXPECT_EQ(connections[1], pulse);
        ASSERT_EQ(successes.size(), 1U);
        EXPECT_TRUE(successes[0].customerReceiptPrinted);
        EXPECT_EQ(successes[0].order.id, id);
        EXPECT_FALSE(ended) << "the end is over once the payment-complete screen has gone";
        closeSuccess();
        EXPECT_TRUE(waitUntil([&] { return ended; }));
    }
}

// The customer printer refuses connections (switched off): the receipt does not print, and the
// drawer's pulse, which follows it through the printer's lane, fails rather than waiting on; the
// complete screen, shown without waiting for it, then says the drawer did not open.
TEST_F(SendPayFixture, WithTheCustomerPrinterOffTheCompleteScreenSaysTheDrawerDidNotOpen)
{
    registerTerminal(true);
    const std::shared_ptr<PaymentEnd> end = paymentEnd();
    printer.setMode(FakePrinter::Mode::Refuse);
    server.on("GET", QStringLiteral("/api/v3/receipts/off"),
        FakeResponse::json(orderAnswer("off", "toprepare")));
    PaymentCompletion paid;
    paid.order.id = QStringLiteral("off");
    paid.totalPence = 950;
    paid.tenderedPence = 1000;
    const auto outcome = std::make_shared<DrawerOutcome>();
    paid.drawer = outcome;
    QObject owner;
    paid.openDrawer = [this, &owner, outcome] {
        QCoro::connect(pulseTold(config, printerService(), outcome), &owner, [] {});
    };
    QCoro::connect(end->finish(paid, PaymentDialog::Callbacks {}), &owner, [] {});

    ASSERT_TRUE(waitUntil([&] { return !successes.empty() && outcome->opened(); }));
    EXPECT_FALSE(successes[0].customerReceiptPrinted);
    ASSERT_EQ(successes[0].drawer, outcome);
    EXPECT_TRUE(outcome->failed());
    PaymentSuccessState complete(successes[0], QStringLiteral("\u00a3"), TerminalNotes {}, nullptr);
    EXPECT_TRUE(complete.model().subtitle.value_or(QString()).startsWith(
        QStringLiteral("Cash drawer did not open")))
        << complete.model().subtitle.value_or(QString()).toStdString();
    EXPECT_EQ(printer.connectionCount(), 0);
    closeSuccess();
}

// What the opener asks of the end: its own paper for the paid order comes out before the
// customer receipt, the receipt prints only for the paid orders it wants (the hub: one that
// still reads as a cart), and the complete screen's primary button is its choice.
struct OptionsCase
{
    const char *name;
    bool receiptWanted;
    bool showNewOrder;
};

void PrintTo(const OptionsCase &c, std::ostream *os)
{
    *os << c.name;
}

class PaymentEndOptionsTest : public SendPayFixture, public testing::WithParamInterface<OptionsCase>
{
};

TEST_P(PaymentEndOptionsTest, TheOpenerIsHeardFirstAndChoosesTheReceiptAndTheButton)
{
    const OptionsCase &c = GetParam();
    registerTerminal(true);
    server.on("GET", "/api/v3/receipts/c1", FakeResponse::json(orderAnswer("c1", "toprepare")));
    // The opener's own paper for the paid order (the hub's kitchen copies) takes a while.
    const auto openersPaper = std::make_shared<CompletionSignal>();
    QStringList heard;
    PaymentDialog::Callbacks opener;
    opener.onPaid = [&heard, openersPaper](Order paid) {
        heard << paid.id;
        return untilFinished(openersPaper, std::make_shared<bool>(false));
    };
    QStringList asked;
    opener.end.customerReceiptFor = [&asked, &c](const Order &paid) {
        asked << paid.id;
        return c.receiptWanted;
    };
    opener.end.showNewOrder = c.showNewOrder;
    PaymentCompletion paid;
    paid.order.id = QStringLiteral("c1");
    paid.totalPence = 950;
    paid.tenderedPence = 950;
    QObject owner;
    QCoro::connect(paymentEnd()->finish(paid, opener), &owner, [] {});

    EXPECT_EQ(heard, QStringList { QStringLiteral("c1") });
    EXPECT_TRUE(asked.isEmpty()) << "nothing of the end before the opener's paper";
    EXPECT_TRUE(successes.empty());
    openersPaper->finish();
    ASSERT_TRUE(waitUntil([&] { return !successes.empty(); }, 10s));
    EXPECT_EQ(asked, QStringList { QStringLiteral("c1") });
    EXPECT_EQ(server.requestsTo("GET", "/api/v3/receipts/c1").size(), c.receiptWanted ? 1 : 0);
    EXPECT_EQ(successes[0].customerReceiptPrinted, c.receiptWanted);
    EXPECT_EQ(successes[0].showNewOrder, c.showNewOrder);
    EXPECT_EQ(heard.size(), 1);
    closeSuccess();
}

INSTANTIATE_TEST_SUITE_P(Openers, PaymentEndOptionsTest,
    testing::Values(OptionsCase { "OrderTaking", true, true },
        OptionsCase { "HubPaidCart", true, false }, OptionsCase { "HubPlacedOrder", false, false }),
    testing_support::rowName);

} // namespace
} // namespace send_pay_test
