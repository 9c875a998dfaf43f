// The end of a payment on the customer printer: the receipt, then the drawer's pulse, every time,
// however late the receipt's read or the printer's next connection.
#include "send_pay_fixture.h"

#include "peripheral/cash_drawer/cash_drawer.h"

#include <QTest>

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
        std::optional<PaymentSuccessData> shown;
        PaymentEndScreen screen;
        screen.showSuccess = [&shown](PaymentSuccessData data) { shown = std::move(data); };
        awaitTask(end->finish(paid, screen));

        ASSERT_TRUE(
            waitUntil([&] { return pulsed == 1 && printer.closedConnectionCount() == 2; }, 10s))
            << printer.connectionCount() << " connections";
        const QList<QByteArray> connections = printer.connections();
        ASSERT_EQ(connections.size(), 2);
        EXPECT_TRUE(connections[0].contains("9.50")) << "the receipt first";
        EXPECT_EQ(connections[1], pulse);
        ASSERT_TRUE(shown.has_value());
        EXPECT_TRUE(shown->customerReceiptPrinted);
        EXPECT_EQ(shown->order.id, id);
    }
}

} // namespace
} // namespace send_pay_test
