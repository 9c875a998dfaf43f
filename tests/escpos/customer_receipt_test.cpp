/*
 * Exercises customer receipts both end to end and block by block. The end-to-end tests build
 * orders, store a column width for the target address, print through the printer service, and then
 * inspect the bytes that reached a fake printer, a recording delivery or the delivery ledger. The
 * block tests skip the service: they call CustomerReceipt directly, with a GeneratorWrapper where
 * bytes are needed, and compare the decoded lines or returned text. A width has to be stored
 * before printing, and the fake printer's bytes are read only once its connection has closed.
 * Manual clocks fix the current day where dates affect the text.
 */
#include "config/app_config.h"
#include "config/config_errors.h"
#include "config/preferences_store.h"
#include "peripheral/escpos/customer_receipt.h"
#include "peripheral/escpos/generator_wrapper.h"
#include "peripheral/escpos/printer_columns.h"
#include "peripheral/escpos/receipt_delivery.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_transports.h"
#include "server/dto/terminal_details.h"

#include "await.h"
#include "config_asset.h"
#include "escpos_support.h"
#include "exception_match.h"
#include "fake_back_office.h"
#include "fake_printer.h"
#include "manual_clock.h"
#include "png_bytes.h"
#include "printer_service_fixture.h"
#include "receipt_orders.h"
#include "row_name.h"
#include "temp_dir.h"

#include <QBuffer>
#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

using namespace escpos;
using namespace receipt_orders;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakePrinter;

namespace {

// Receipts are shown in UTC here, on 5 January 2026 at noon.
void useUtc()
{
    // Changing the variable alone is not enough: tzset makes the C library load the zone again, so
    // later local time conversions in this process use UTC.
    qputenv("TZ", "UTC");
    tzset();
}

// Gives a logo of 16 by 8 pixels whose left half is opaque black and whose right half stays
// transparent, so a golden file that contains it covers both kinds of pixel.
QByteArray blackSquarePng()
{
    QImage image(16, 8, QImage::Format_ARGB32);
    // A QImage created from a size has uninitialised pixels, so without this fill the right half
    // would vary between runs and the golden comparison with it.
    image.fill(Qt::transparent);
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) {
            image.setPixelColor(x, y, Qt::black);
        }
    }
    return testing_support::pngBytes(image);
}

// The real printer service (see PrinterServiceTest).
class CustomerReceiptTest : public testing_support::PrinterServiceTest
{
protected:
    // What the printer received for one customer receipt at a printer of that width.
    QByteArray printed(const Order &order, int columns)
    {
        // Column lookups are remembered for the whole process: every receipt gets a new address.
        static int addresses = 0;
        const QString address = QStringLiteral("10.1.0.%1").arg(++addresses);
        // A stored width answers the column lookup without a model query, so the only connection
        // the printer sees is the receipt's own. Only 42 and 48 work here; another stored value is
        // ignored and the printer would be asked.
        prefs->setValue(PrinterColumns::columnsPrefsKey(address), columns);
        // The wait below expects exactly one closed connection, so connections and bytes from an
        // earlier receipt in the same test must not count.
        printer.clear();
        EXPECT_TRUE(awaitTask(service()->printCustomerToIp(order, address)));
        // The bytes are complete only when the sender has closed the connection; reading them as
        // soon as the print task finishes could catch a partly received receipt.
        EXPECT_TRUE(
            testing_support::waitUntil([this] { return printer.closedConnectionCount() == 1; }));
        return printer.allBytes();
    }

    // Whether a due time is printed with its date depends on the current day, so the day must be
    // fixed for the golden files to stay valid.
    testing_support::ManualClock clock { QDateTime(
        QDate(2026, 1, 5), QTime(12, 0), QTimeZone::utc()) };
};

// One row of the golden test: an order, the paper width in columns and whether the company prints
// under its own brand.
struct GoldenCase
{
    // Used four ways: as the test's name, the logo's path on the server, the path handed to the
    // order, and the golden file's name. It must be unique, contain only letters, digits and
    // underscores, and change together with its golden file.
    const char *name;
    // A function rather than a finished order, so the order is built inside the test body, when
    // the fixture's clock is already set, and not when the rows are registered.
    std::function<Order(const QString &logoUrl)> order;
    int columns;
    bool whiteLabel;
};

// The fixture is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second testing::Test base.
class CustomerReceiptGolden : public CustomerReceiptTest,
                              public testing::WithParamInterface<GoldenCase>
{
};

} // namespace

TEST_P(CustomerReceiptGolden, PrinterReceivesTheWholeReceipt)
{
    const GoldenCase &c = GetParam();
    // The logo must be on the server before the receipt is rendered. Each row has its own path, so
    // one row's image cannot be mistaken for another's.
    server.on("GET", QStringLiteral("/brand/%1.png").arg(QLatin1StringView(c.name)),
        testing_support::FakeResponse::text(blackSquarePng(), 200, "image/png"));
    // One flag drives both branding arguments, so the rows cover both on or both off, never a mix.
    awaitTask(config->setCompanyBranding(c.whiteLabel, c.whiteLabel));
    const Order order = c.order(QStringLiteral("/brand/%1.png").arg(QLatin1StringView(c.name)));
    // The comparison takes in the whole byte stream, so a changed printer command fails it even if
    // the text stays the same. The row "table", for example, is compared with "receipt_table".
    EXPECT_TRUE(matchesGolden(printed(order, c.columns), QStringLiteral("receipt_") + c.name));
}

// The card order appears at 48 and at 42 columns to cover both layouts of the same content. Only
// the white label row passes the logo address on; the other rows ignore it.
INSTANTIATE_TEST_SUITE_P(Orders, CustomerReceiptGolden,
    testing::Values(
        GoldenCase { "paid_by_card", [](const QString &) { return paidByCard(); }, 48, false },
        GoldenCase {
            "paid_by_card_narrow", [](const QString &) { return paidByCard(); }, 42, false },
        GoldenCase { "unpaid", [](const QString &) { return unpaidDelivery(); }, 48, false },
        GoldenCase { "table", [](const QString &) { return tableOrder(); }, 42, false },
        GoldenCase {
            "scheduled_tomorrow", [](const QString &) { return scheduledTomorrow(); }, 48, false },
        GoldenCase { "amended", [](const QString &) { return amended(); }, 42, false },
        GoldenCase {
            "white_label", [](const QString &logo) { return whiteLabel(logo); }, 48, true }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CustomerReceiptTest, ReceiptLinesReadAsStaffExpect)
{
    const QStringList lines = printedLines(printed(paidByCard(), 48));
    // The match is on a whole line, so leading blanks and padding count as well as the words.
    const auto has = [&](const QString &text) { return lines.contains(text); };
    EXPECT_TRUE(has(QStringLiteral("Lucas Kitchen")));
    EXPECT_TRUE(has(QStringLiteral("Leeds, LS1 4AB")));
    EXPECT_TRUE(has(QStringLiteral("#1042")));
    EXPECT_TRUE(has(QStringLiteral("TAKE AWAY")));
    EXPECT_TRUE(has(QStringLiteral("Ann Lee \u00B7 07700 900123")));
    EXPECT_TRUE(has(QStringLiteral("12 orders")));
    EXPECT_TRUE(has(QStringLiteral("3 items")));
    // An item row fills the 48 columns as 3 for the quantity, 37 for the name and 8 for the
    // right-aligned price.
    EXPECT_TRUE(has(QStringLiteral("1  ") + QStringLiteral("Margherita - Large").leftJustified(37)
        + QStringLiteral("    9.50")));
    // An option leaves the quantity columns blank and is indented by three more inside the name's
    // 37, so its price still lines up with the item's.
    EXPECT_TRUE(has(QStringLiteral("   ")
        + QStringLiteral("   +  Extra cheese x3").leftJustified(37) + QStringLiteral("    3.00")));
    // Where an option shows no amount, two dashes stand right-aligned in the same 8 price columns.
    EXPECT_TRUE(has(QStringLiteral("   ") + QStringLiteral("   No Onion").leftJustified(37)
        + QStringLiteral("      --")));
    EXPECT_TRUE(has(QStringLiteral("   ") + QStringLiteral("   Basil").leftJustified(37)
        + QStringLiteral("      --")));
    // Rows of the totals block split the 48 columns differently, 38 for the caption and 10 for the
    // amount. The minus sign goes before the currency symbol.
    EXPECT_TRUE(
        has(QStringLiteral("Discount").leftJustified(38) + QStringLiteral("    -\u00A31.00")));
    EXPECT_TRUE(
        has(QStringLiteral("incl. VAT").leftJustified(38) + QStringLiteral("     \u00A31.95")));
    EXPECT_TRUE(has(QStringLiteral("PAID \u00B7 Card \u00B7 Visa ****4242")));
    EXPECT_TRUE(has(QStringLiteral("Thank you!")));
    EXPECT_TRUE(has(QStringLiteral("lucas.example \u00B7 VAT GB123456789")));
    EXPECT_TRUE(has(QStringLiteral("05-Jan-2026 11:30 \u00B7 Till \u00B7 Ref 90121")));
    EXPECT_TRUE(has(QStringLiteral("Powered by Orvanta")));
    // The filter looks for the text anywhere in a line, so a balance of whatever amount would be
    // caught.
    EXPECT_FALSE(lines.filter(QStringLiteral("TO PAY")).size());
}

// The refusal has to come before the printer is contacted, hence the connection count. The error
// surfaces when the task is awaited, so the await sits inside the lambda.
TEST_F(CustomerReceiptTest, UnregisteredTerminalPrintsNothing)
{
    awaitTask(config->unregisterTerminal());
    EXPECT_THAT(
        [&] { awaitTask(service()->printCustomerToIp(paidByCard(), QStringLiteral("10.9.9.9"))); },
        testing::ThrowsMessage<StateError>(
            testing::StrEq("Register this terminal before printing.")));
    EXPECT_EQ(printer.connectionCount(), 0);
}

// A missing address is an ordinary outcome, reported as false and not thrown, unlike printing on
// an unregistered terminal.
TEST_F(CustomerReceiptTest, NoPrinterAddressRendersButReportsNotPrinted)
{
    EXPECT_FALSE(awaitTask(service()->printCustomer(paidByCard())));
    EXPECT_EQ(printer.connectionCount(), 0);
}

// The three-letter code takes more room than the symbol, yet the amount stays within its 10
// columns: two blanks and the eight characters of EUR12.00.
TEST_F(CustomerReceiptTest, CurrencySymbolThePrinterCannotPrintBecomesTheCode)
{
    config->setCurrencySymbol(QStringLiteral("\u20AC"));
    config->setCurrencyCode(QStringLiteral("EUR"));
    const QStringList lines = printedLines(printed(paidByCard(), 48));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Total").leftJustified(38) + QStringLiteral("  EUR12.00")));
}

TEST_F(CustomerReceiptTest, ReplacedDeliveryReceivesTheRenderedReceipt)
{
    // Stands in for the sending step: it keeps a copy of each request and reports success, so what
    // was rendered can be examined without a printer.
    struct Recording : ReceiptDelivery
    {
        QList<ReceiptDeliveryRequest> requests;
        QCoro::Task<bool> deliver(ReceiptDeliveryRequest request) override
        {
            requests.append(request);
            co_return true;
        }
    };
    const auto recording = std::make_shared<Recording>();
    // The replacement belongs to this service object, so the same one must be kept and used for
    // printing.
    const auto printing = service();
    printing->setReceiptDelivery(recording);
    prefs->setValue(PrinterColumns::columnsPrefsKey(QStringLiteral("10.8.0.1")), 42);
    EXPECT_TRUE(awaitTask(printing->printCustomerToIp(tableOrder(), QStringLiteral("10.8.0.1"))));
    // An assertion that stops the test, because first() on an empty list is not allowed.
    ASSERT_EQ(recording->requests.size(), 1);
    const ReceiptDeliveryRequest &sent = recording->requests.first();
    EXPECT_EQ(sent.destination, QStringLiteral("customer"));
    EXPECT_EQ(sent.document, QStringLiteral("Customer"));
    EXPECT_EQ(sent.orderLabel, QStringLiteral("1044"));
    EXPECT_EQ(sent.printerName, QStringLiteral("Customer receipt"));
    EXPECT_EQ(sent.target, QStringLiteral("10.8.0.1"));
    // The separator runs the full paper width, so a line of exactly 42 dashes shows that the
    // stored width reached the renderer.
    EXPECT_TRUE(printedLines(sent.bytes).contains(QString(42, QLatin1Char('-'))));
    EXPECT_EQ(printer.connectionCount(), 0);
}

// One row of the ledger test: the address printed to, the result the caller should get and the
// status the record should hold.
struct LedgerCase
{
    const char *name;
    QString address;
    bool printed;
    PrintDeliveryStatus status;
};

class CustomerReceiptLedger : public CustomerReceiptTest,
                              public testing::WithParamInterface<LedgerCase>
{
};

// Every customer receipt leaves one ledger record of the print run's job, whether or not a
// printer took it, so staff can retry it from the print history.
TEST_P(CustomerReceiptLedger, ReceiptIsRecordedUnderTheRunsJob)
{
    const LedgerCase &c = GetParam();
    // An empty address has no width to store; the column lookup answers 48 for it without
    // contacting a printer.
    if (!c.address.isEmpty()) {
        prefs->setValue(PrinterColumns::columnsPrefsKey(c.address), 42);
    }
    const auto printing = service();
    EXPECT_EQ(awaitTask(printing->printCustomerToIp(
                  tableOrder(), c.address, { QStringLiteral("job-1"), std::nullopt })),
        c.printed);
    const QList<PrintDeliveryRecord> records = awaitTask(printing->getPrintDeliveries());
    ASSERT_EQ(records.size(), 1);
    const PrintDeliveryRecord &r = records.first();
    EXPECT_EQ(r.job, QStringLiteral("job-1"));
    EXPECT_EQ(r.scope, printing->deliveryScope());
    EXPECT_EQ(r.destination, QStringLiteral("customer"));
    EXPECT_EQ(r.document, QStringLiteral("Customer"));
    EXPECT_EQ(r.order, QStringLiteral("1044"));
    EXPECT_EQ(r.printerName, QStringLiteral("Customer receipt"));
    // A record without a target counts the same as one with an empty target, which lets one check
    // serve both rows.
    EXPECT_EQ(r.target.value_or(QString()), c.address);
    EXPECT_EQ(r.status, c.status);
    // The bytes stay only while the copy may still be retried.
    EXPECT_EQ(r.payload.has_value(), c.status == PrintDeliveryStatus::notSent);
    if (c.printed) {
        EXPECT_TRUE(
            testing_support::waitUntil([this] { return printer.closedConnectionCount() == 1; }));
        EXPECT_TRUE(printedLines(printer.allBytes()).contains(QString(42, QLatin1Char('-'))));
    } else {
        EXPECT_EQ(printer.connectionCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Printers, CustomerReceiptLedger,
    testing::Values(LedgerCase { "PrinterTakesIt", QStringLiteral("10.7.0.1"), true,
                        PrintDeliveryStatus::dispatched },
        LedgerCase { "NoPrinterAddress", QString(), false, PrintDeliveryStatus::notSent }),
    testing_support::rowName);

TEST_F(CustomerReceiptTest, RunStartedUnderAnotherRegistrationRecordsAndSendsNothing)
{
    // With the width known, the column lookup has no reason to connect, so a connection counted at
    // the end could only come from sending the receipt.
    prefs->setValue(PrinterColumns::columnsPrefsKey(QStringLiteral("10.7.0.2")), 48);
    const auto printing = service();
    // The scope names a different registration from the one the service is running under. The run
    // must be refused before a record is written, or the history would gain an entry for a job
    // this terminal did not prepare.
    PrintContext stale;
    stale.scope = QStringLiteral(R"(["http://127.0.0.1:1/",null,"30"])");
    EXPECT_THAT(
        [&] {
            awaitTask(printing->printCustomerToIp(paidByCard(), QStringLiteral("10.7.0.2"), stale));
        },
        testing::ThrowsMessage<StateError>(
            testing::StrEq("Terminal changed while preparing this print job.")));
    EXPECT_TRUE(awaitTask(printing->getPrintDeliveries()).isEmpty());
    EXPECT_EQ(printer.connectionCount(), 0);
}

struct StatusCase
{
    const char *name;
    std::function<Order()> order;
    QString line; // the printed payment line, trimmed
};

class PaymentStatusLine : public testing::TestWithParam<StatusCase>
{
};

TEST_P(PaymentStatusLine, SaysWhatWasPaidOrIsOwed)
{
    // The block writes straight into its own generator, so the first decoded line is the payment
    // line. It is trimmed because its position on the paper does not matter here.
    GeneratorWrapper out(48);
    CustomerReceipt().printPaymentStatus(GetParam().order(), out);
    const QStringList lines = printedLines(out.getBytes());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first().trimmed(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Orders, PaymentStatusLine,
    testing::Values(StatusCase { "paid_by_card_with_card_details", [] { return paidByCard(); },
                        QStringLiteral("PAID \u00B7 Card \u00B7 Visa ****4242") },
        StatusCase { "paid_by_card_without_details",
            [] {
                Order o = paidByCard();
                // Replaces the list, so the card details go with the old payment. The line still
                // reads "Card" and not the payment's own name, "Viva".
                o.orderPayments = QList<Payment> { payment(
                    12, QStringLiteral("Viva"), QStringLiteral("viva")) };
                return o;
            },
            QStringLiteral("PAID \u00B7 Card") },
        StatusCase { "paid_in_cash", [] { return amended(); }, QStringLiteral("PAID \u00B7 Cash") },
        StatusCase { "part_paid_owes_the_balance", [] { return unpaidDelivery(); },
            QStringLiteral("TO PAY \u00A310.00") },
        StatusCase { "balance_from_payments_without_server_balance",
            [] {
                Order o = unpaidDelivery();
                // Without the due amount from the server, the balance must be worked out from the
                // order's total and payments, and must come to the same £10.00 as the row above.
                o.paymentDue.reset();
                return o;
            },
            QStringLiteral("TO PAY \u00A310.00") },
        StatusCase { "nothing_paid_owes_the_total", [] { return tableOrder(); },
            QStringLiteral("TO PAY \u00A311.00") },
        StatusCase { "refunded_prints_the_refund",
            [] {
                Order o = paidByCard();
                o.paymentStatus = PaymentStatus::refunded;
                // A refund is a payment with a negative amount, added after the original one. The
                // line shows the refunds alone with the sign dropped: -12 prints as £12.00.
                o.orderPayments->append(
                    payment(-12, QStringLiteral("Card"), QStringLiteral("stripe")));
                return o;
            },
            QStringLiteral("REFUNDED \u00A312.00") },
        StatusCase { "part_refunded_prints_the_refund",
            [] {
                Order o = paidByCard();
                o.paymentStatus = PaymentStatus::partiallyRefunded;
                // The amount shown is what went back, £3.50, and not what the shop kept after the
                // refund.
                o.orderPayments->append(
                    payment(-3.5, QStringLiteral("Card"), QStringLiteral("stripe")));
                return o;
            },
            QStringLiteral("PART REFUNDED \u00A33.50") },
        // Each amount enters whole pence once, as it was booked: two payments of 4.115 are
        // 4.12 each, so 11.76 is owed on 20.00 (not 20.00 - 8.23 in floating point).
        StatusCase { "balance_counted_in_whole_pence",
            [] {
                Order o = tableOrder();
                o.total = 20;
                o.orderPayments = QList<Payment> { payment(4.115, QStringLiteral("Cash"),
                                                       QStringLiteral("cash")),
                    payment(4.115, QStringLiteral("Cash"), QStringLiteral("cash")) };
                return o;
            },
            QStringLiteral("TO PAY \u00A311.76") },
        StatusCase { "refunds_counted_in_whole_pence",
            [] {
                Order o = paidByCard();
                o.paymentStatus = PaymentStatus::partiallyRefunded;
                // Each refund of 12.5 pence rounds away from zero to 13 before adding, which gives
                // 26 pence; adding first would give 25.
                o.orderPayments->append(
                    payment(-0.125, QStringLiteral("Card"), QStringLiteral("stripe")));
                o.orderPayments->append(
                    payment(-0.125, QStringLiteral("Card"), QStringLiteral("stripe")));
                return o;
            },
            QStringLiteral("PART REFUNDED \u00A30.26") }),
    [](const auto &info) { return std::string(info.param.name); });

// A line's printed price is the amount as it is counted everywhere else (whole pence, halves
// away from zero), so the lines and the total agree: 2.675 prints 2.68 on both.
TEST(CustomerReceiptBlocks, LinePricesAndTotalsAreTheSamePence)
{
    // In binary floating point 2.675 lies slightly below the half, so formatting it directly to
    // two decimals would print 2.67. Both the line and the subtotal must go through the pence
    // rounding.
    Order o = tableOrder();
    (*o.cartItems)[0].orderProducts[0].priceSubtotal = 2.675;
    o.subTotal = 2.675;
    GeneratorWrapper out(48);
    const CustomerReceipt receipt;
    // Items go in before totals in the same generator, so the first decoded line is the item and
    // the subtotal comes later.
    receipt.printItems(o, out);
    receipt.printTotals(o, out);
    const QStringList lines = printedLines(out.getBytes());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" 2.68"))) << lines.first().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Subtotal").leftJustified(38)
        + QStringLiteral("\u00A32.68").rightJustified(10)))
        << lines.join('\n').toStdString();
}

TEST(CustomerReceiptBlocks, PaidOrderWithoutPaymentsPrintsNoStatus)
{
    Order o = paidByCard();
    // The list is present but empty while the order still counts as paid: there is no payment
    // method to name, and nothing is owed either.
    o.orderPayments = QList<Payment>();
    GeneratorWrapper out(48);
    CustomerReceipt().printPaymentStatus(o, out);
    // The generator adds no bytes of its own before something is printed, so empty output means
    // the block wrote nothing, not even a line feed.
    EXPECT_TRUE(out.getBytes().isEmpty());
}

struct PhoneCase
{
    const char *name;
    QString in;
    QString out;
};

class FormatPhone : public testing::TestWithParam<PhoneCase>
{
};

// Blanks, hyphens and brackets are dropped before a number is recognised as a mobile, and a number
// that is not recognised only loses its outer blanks.
TEST_P(FormatPhone, UkMobilesAreGroupedOthersKeptAsEntered)
{
    EXPECT_EQ(CustomerReceipt::formatPhone(GetParam().in), GetParam().out);
}

// " 07700 900-123 " becomes 07700900123, eleven digits, and is grouped as five and six. With a
// country code, 0044 turns into +44 and a bracketed zero is dropped. "0770090012" has one digit
// too few, so it stays as typed. Blank input gives an empty string.
INSTANTIATE_TEST_SUITE_P(Numbers, FormatPhone,
    testing::Values(
        PhoneCase { "national", QStringLiteral(" 07700 900-123 "), QStringLiteral("07700 900123") },
        PhoneCase { "plus44_with_zero", QStringLiteral("+44 (0) 7911 123456"),
            QStringLiteral("+44 7911 123456") },
        PhoneCase {
            "double_zero", QStringLiteral("0044 7911123456"), QStringLiteral("+44 7911 123456") },
        PhoneCase { "landline_as_entered", QStringLiteral(" 0113 496 0000 "),
            QStringLiteral("0113 496 0000") },
        PhoneCase { "foreign_as_entered", QStringLiteral("+33 6 12 34 56 78"),
            QStringLiteral("+33 6 12 34 56 78") },
        PhoneCase { "too_short", QStringLiteral("0770090012"), QStringLiteral("0770090012") },
        PhoneCase { "empty", QStringLiteral("   "), QString() }),
    [](const auto &info) { return std::string(info.param.name); });

// One row for the line that names the order type, with the table and due time where the order has
// them.
struct TypeLineCase
{
    const char *name;
    std::function<Order()> order;
    QString line;
};

class OrderTypeLine : public testing::TestWithParam<TypeLineCase>
{
protected:
    void SetUp() override { useUtc(); }
    // Sets today to 5 March 2026 for the rows below, which is what makes 19:30 on that date print
    // without a day and 09:15 on the 6th print with one.
    testing_support::ManualClock clock { QDateTime(
        QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc()) };
};

TEST_P(OrderTypeLine, CaptionTableAndDueTime)
{
    ReceiptSettings settings;
    // The zone is set explicitly, since both the printed time and the choice between today and
    // another day depend on it.
    settings.timeZone = QTimeZone::utc();
    EXPECT_EQ(CustomerReceipt(settings).orderTypeLine(GetParam().order()), GetParam().line);
}

// Builds an order for table 12. An absent area or due time is left unset and not filled with an
// empty value, because the line leaves out the parts that are missing.
Order atTable(std::optional<QString> area, std::optional<QDateTime> due, bool asap = false)
{
    Order o;
    o.orderType = OrderType::tableOrder;
    Table t;
    t.name = QStringLiteral("12");
    if (area) {
        TableArea a;
        a.name = *area;
        t.tableArea = a;
    }
    o.table = t;
    o.dueTime = due;
    o.dueAsap = asap;
    return o;
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderTypeLine,
    testing::Values(
        TypeLineCase { "table_in_area", [] { return atTable(QStringLiteral("Bar"), std::nullopt); },
            QStringLiteral("TABLE Bar 12") },
        TypeLineCase { "table_without_area", [] { return atTable(std::nullopt, std::nullopt); },
            QStringLiteral("TABLE 12") },
        TypeLineCase { "due_today",
            [] {
                return atTable(
                    std::nullopt, QDateTime(QDate(2026, 3, 5), QTime(19, 30), QTimeZone::utc()));
            },
            QStringLiteral("TABLE 12 \u00B7 Due 19:30") },
        TypeLineCase { "asap_due_tomorrow",
            [] {
                return atTable(std::nullopt,
                    QDateTime(QDate(2026, 3, 6), QTime(9, 15), QTimeZone::utc()), true);
            },
            QStringLiteral("TABLE 12 \u00B7 ASAP (Due 06-Mar 09:15)") },
        TypeLineCase { "asap_without_time_and_type",
            [] {
                // With neither type nor table, the due part stands alone and must not start with a
                // separator dot.
                Order o;
                o.dueAsap = true;
                return o;
            },
            QStringLiteral("ASAP") },
        TypeLineCase { "unknown_type_as_sent",
            [] {
                Order o;
                // A code outside the known types keeps its text, so the receipt shows "drone" as
                // it was received and not a blank.
                o.orderType = EnumValue<OrderType>::fromCode(QStringLiteral("drone"));
                return o;
            },
            QStringLiteral("drone") }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CustomerReceiptBlocks, ItemCountTreatsQuantitiesBelowOneAsOne)
{
    Order o;
    // The quantities are 2, 0 and 1; the zero counts as one, so the label says 2 + 1 + 1 = 4
    // items.
    o.cartItems = QList<CartItem> { line(QStringLiteral("a"), 2, 1, {}),
        line(QStringLiteral("b"), 0, 1, {}), line(QStringLiteral("c"), 1, 1, {}) };
    EXPECT_EQ(CustomerReceipt::itemCountLabel(o), QStringLiteral("4 items"));
    o.cartItems = QList<CartItem> { line(QStringLiteral("a"), 1, 1, {}) };
    EXPECT_EQ(CustomerReceipt::itemCountLabel(o), QStringLiteral("1 item"));
    // An order without a cart counts as zero items, and zero takes the plural.
    EXPECT_EQ(CustomerReceipt::itemCountLabel(Order()), QStringLiteral("0 items"));
}

TEST(CustomerReceiptBlocks, HiddenServiceChargeIsLeftOutButStillInTheTotal)
{
    Order o = unpaidDelivery();
    // The order points to a const store, so the setting is changed on a copy, which then replaces
    // the original.
    Store store = *o.store;
    store.receipt->showServiceCharges = false;
    o.store = std::make_shared<const Store>(store);
    GeneratorWrapper out(48);
    CustomerReceipt().printTotals(o, out);
    const QStringList lines = printedLines(out.getBytes());
    EXPECT_TRUE(lines.filter(QStringLiteral("Service charge")).isEmpty());
    EXPECT_EQ(lines.filter(QStringLiteral("Delivery fee")).size(), 1);
    // The total stays at £14.50: hiding the charge removes its row only, and the amount is not
    // added up again from the rows that remain visible.
    EXPECT_EQ(lines.last(),
        QStringLiteral("Total").leftJustified(38) + QStringLiteral("    \u00A314.50"));
}

// The name has 38 characters and the phone 15, so with the three of " · " between them they need
// 56 columns and 42 are available. A short contact such as "Ann Lee · 07700 900123", at 22, stays
// on one line.
TEST(CustomerReceiptBlocks, LongContactIsSplitOverTwoLines)
{
    GeneratorWrapper out(42);
    CustomerReceipt().printOrderBlock(amended(), out);
    const QStringList lines = printedLines(out.getBytes());
    EXPECT_TRUE(lines.contains(QStringLiteral("Priya Patel-Robertson-Smythe the Third")));
    EXPECT_TRUE(lines.contains(QStringLiteral("+44 7700 900456")));
    EXPECT_TRUE(lines.contains(QStringLiteral("First order")));
}
