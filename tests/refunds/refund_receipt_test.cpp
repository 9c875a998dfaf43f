/*
 * Prints refund receipts through the real printer service to a fake printer and checks the bytes,
 * the delivery history and the notices to staff. Each test passes a RefundResult and a bare order
 * to printRefundReceipt. Three outcomes are told apart: true when printed, false when the printer
 * refuses, and an exception when the receipt cannot be prepared.
 */
#include "peripheral/escpos/printer_columns.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/print_delivery_store.h"
#include "server/dto/refund_result.h"

#include "await.h"
#include "escpos_support.h"
#include "manual_clock.h"
#include "printer_service_fixture.h"
#include "receipt_orders.h"

#include <gtest/gtest.h>

namespace {

using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

// Amounts are positive minor units and the receipt adds the minus signs. The lines must add up to
// the total: 350 + 50 = 400.
RefundResult cardRefund()
{
    RefundResult r;
    r.total = 400;
    r.paymentMethodId = 2;
    r.chargeId = QStringLiteral("ch_1");
    r.isStripe = true;
    r.lines
        = { { QStringLiteral("Margherita"), 1, 350 }, { QStringLiteral("Processing fee"), 1, 50 } };
    r.methodName = QStringLiteral("Stripe");
    r.legLabel = QStringLiteral("Card \u00b7 Visa ****4242");
    return r;
}

// Has no items or payments, because the printed lines and amounts come from the RefundResult.
Order refundedOrder()
{
    Order o;
    o.id = QStringLiteral("9120");
    o.orderId = 912;
    o.store = receipt_orders::shop();
    o.createdAt = receipt_orders::at(3, 18, 30);
    return o;
}

// The printer service with the customer printer at 48 columns; the refund receipt printed at
// noon on 5 January 2026.
class RefundReceiptTest : public testing_support::PrinterServiceTest
{
protected:
    void SetUp() override
    {
        PrinterServiceTest::SetUp();
        awaitTask(config->setCustomerPrinter(QStringLiteral("10.2.0.1")));
        prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(QStringLiteral("10.2.0.1")), 48);
        // The presenter is set on the class, not on one service, and its callback captures this
        // fixture. TearDown has to clear it, or a later notice would call into a destroyed test.
        PrinterService::setPrintingToastPresenter(
            { [] { return true; }, [this](const QString &m) { toasts << m; } });
    }
    void TearDown() override
    {
        PrinterService::setPrintingToastPresenter({});
        PrinterServiceTest::TearDown();
    }

    // Waits for a closed count of exactly one, so a test that prints twice must clear the printer
    // in between.
    QByteArray printedRefund(const RefundResult &result)
    {
        EXPECT_TRUE(awaitTask(service()->printRefundReceipt(refundedOrder(), result)));
        EXPECT_TRUE(waitUntil([this] { return printer.closedConnectionCount() == 1; }));
        return printer.allBytes();
    }

    testing_support::ManualClock clock { QDateTime(
        QDate(2026, 1, 5), QTime(12, 0), QTimeZone::utc()) };
    QStringList toasts;
};

TEST_F(RefundReceiptTest, PrintsMinusLinesTheTotalTheBannerAndWhereTheMoneyWent)
{
    const QByteArray bytes = printedRefund(cardRefund());
    // The golden file pins the complete output; the lines below name the parts that matter, so a
    // failure is easier to read.
    EXPECT_TRUE(matchesGolden(bytes, QStringLiteral("refund_receipt_card_48")));
    const QStringList lines = printedLines(bytes);
    // Every padded line fills 48 columns. An item has 43 for its text and 5 for "-3.50", the total
    // has 38 and 10, and REFUND stands in the middle with 21 spaces on each side.
    const QStringList expected
        = { QStringLiteral("1  Margherita").leftJustified(43) + QStringLiteral("-3.50"),
              QStringLiteral("1  Processing fee").leftJustified(43) + QStringLiteral("-0.50"),
              QStringLiteral("Refund total").leftJustified(38) + QStringLiteral("    -\u00a34.00"),
              QStringLiteral("REFUND").leftJustified(27).rightJustified(48),
              QStringLiteral("Refunded to Card \u00b7 Visa ****4242") };
    for (const QString &line : expected) {
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " in\n"
                                          << lines.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(lines.filter(QStringLiteral("05-Jan-2026 12:00")).size() == 1)
        << "the footer carries the time of printing";
    const QList<PrintDeliveryRecord> history = awaitTask(service()->getPrintDeliveries());
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().destination, QStringLiteral("customer:refund"));
    EXPECT_EQ(history.first().document, QStringLiteral("Refund"));
    EXPECT_EQ(history.first().printerName, QStringLiteral("Refund receipt"));
}

// The label comes first, the method name stands in when the label is empty, and with both empty
// the line is left out.
TEST_F(RefundReceiptTest, WithoutLabelOrMethodNameThereIsNoRefundedToLine)
{
    RefundResult r = cardRefund();
    r.legLabel.clear();
    r.methodName = QStringLiteral("Cash");
    EXPECT_EQ(printedLines(printedRefund(r)).filter(QStringLiteral("Refunded to Cash")).size(), 1);
    // Otherwise the first receipt's line would still be among the bytes and the second check would
    // fail.
    printer.clear();
    r.methodName.clear();
    EXPECT_TRUE(printedLines(printedRefund(r)).filter(QStringLiteral("Refunded to")).isEmpty());
}

// A refusal is no exception: the caller gets false, and the record stays in the history with a
// status other than dispatched.
TEST_F(RefundReceiptTest, ARefusingPrinterIsAFalseResultKeptForAReprint)
{
    printer.setMode(FakePrinter::Mode::Refuse);
    EXPECT_FALSE(awaitTask(service()->printRefundReceipt(refundedOrder(), cardRefund())));
    const QList<PrintDeliveryRecord> history = awaitTask(service()->getPrintDeliveries());
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().destination, QStringLiteral("customer:refund"));
    EXPECT_NE(history.first().status, PrintDeliveryStatus::dispatched);
    EXPECT_FALSE(toasts.isEmpty()) << "the printer notice";
}

// With no terminal registered the receipt fails before a connection is opened, so the printer sees
// nothing and the single notice is the only sign for staff.
TEST_F(RefundReceiptTest, AReceiptThatCannotBePreparedIsTold)
{
    awaitTask(config->unregisterTerminal());
    EXPECT_ANY_THROW(awaitTask(service()->printRefundReceipt(refundedOrder(), cardRefund())));
    EXPECT_EQ(printer.connectionCount(), 0);
    EXPECT_EQ(toasts.size(), 1) << "staff are told";
}

} // namespace
