#include "config/app_config.h"
#include "config/preferences_store.h"
#include "pages/payment/refund/model/refund_result.h"
#include "peripheral/escpos/printer_columns.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/printing/printer_transports.h"
#include "server/dto/terminal_details.h"

#include "await.h"
#include "config_asset.h"
#include "escpos_support.h"
#include "fake_back_office.h"
#include "fake_printer.h"
#include "manual_clock.h"
#include "receipt_orders.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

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

Order refundedOrder()
{
    Order o;
    o.id = QStringLiteral("9120");
    o.orderId = 912;
    o.store = receipt_orders::shop();
    o.createdAt = receipt_orders::at(3, 18, 30);
    return o;
}

// A registered terminal's printer service whose every printer address is one fake printer; the
// refund receipt printed at noon on 5 January 2026, shown in UTC.
class RefundReceiptTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        qputenv("TZ", "UTC");
        tzset();
        TempDirTest::SetUp();
        config = testing_support::configFromAsset(tempPath(QStringLiteral("production.json")),
            QStringLiteral(R"({"apiUrl":"%1","useWebSockets":false})")
                .arg(server.baseUrl().toString())
                .toUtf8(),
            prefs);
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("31");
        terminal->apiKey = QStringLiteral("key");
        awaitTask(config->registerTerminal(terminal));
        awaitTask(config->setCustomerPrinter(QStringLiteral("10.2.0.1")));
        prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(QStringLiteral("10.2.0.1")), 48);
        PrinterService::setPrintingToastPresenter(
            { [] { return true; }, [this](const QString &m) { toasts << m; } });
    }
    void TearDown() override
    {
        PrinterService::setPrintingToastPresenter({});
        TempDirTest::TearDown();
    }

    std::shared_ptr<PrinterService> service()
    {
        PrinterTransportSetup setup;
        setup.resolve = [this](const QString &, quint16) {
            return PrinterEndpoint { printer.host(), printer.port() };
        };
        return std::make_shared<PrinterService>(config, setup);
    }
    QByteArray printedRefund(const RefundResult &result)
    {
        EXPECT_TRUE(awaitTask(service()->printRefundReceipt(refundedOrder(), result)));
        EXPECT_TRUE(waitUntil([this] { return printer.closedConnectionCount() == 1; }));
        return printer.allBytes();
    }

    testing_support::ManualClock clock { QDateTime(
        QDate(2026, 1, 5), QTime(12, 0), QTimeZone::utc()) };
    testing_support::FakeBackOffice server;
    FakePrinter printer;
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<AppConfig> config;
    QStringList toasts;
};

TEST_F(RefundReceiptTest, PrintsMinusLinesTheTotalTheBannerAndWhereTheMoneyWent)
{
    const QByteArray bytes = printedRefund(cardRefund());
    EXPECT_TRUE(matchesGolden(bytes, QStringLiteral("refund_receipt_card_48")));
    const QStringList lines = printedLines(bytes);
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

TEST_F(RefundReceiptTest, WithoutLabelOrMethodNameThereIsNoRefundedToLine)
{
    RefundResult r = cardRefund();
    r.legLabel.clear();
    r.methodName = QStringLiteral("Cash");
    EXPECT_EQ(printedLines(printedRefund(r)).filter(QStringLiteral("Refunded to Cash")).size(), 1);
    printer.clear();
    r.methodName.clear();
    EXPECT_TRUE(printedLines(printedRefund(r)).filter(QStringLiteral("Refunded to")).isEmpty());
}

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

TEST_F(RefundReceiptTest, AReceiptThatCannotBePreparedIsTold)
{
    awaitTask(config->unregisterTerminal());
    EXPECT_ANY_THROW(awaitTask(service()->printRefundReceipt(refundedOrder(), cardRefund())));
    EXPECT_EQ(printer.connectionCount(), 0);
    EXPECT_EQ(toasts.size(), 1) << "staff are told";
}

} // namespace
