/*
 * Checks the bills printed when an order is split between guests. Some tests call
 * generateGuestBillBytes and compare the printed lines with lines built by small layout helpers;
 * they need no sending. The others run printGuestBills against a fake printer and then compare
 * three things: what the printer received, what print history holds and which notices were shown.
 * The bills share one set of sample amounts that add up to the table's total.
 */
#include "peripheral/escpos/guest_bill.h"
#include "peripheral/escpos/printer_columns.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/print_delivery_store.h"
#include "utils/errors.h"

#include "await.h"
#include "escpos_support.h"
#include "printer_service_fixture.h"
#include "receipt_orders.h"
#include "row_name.h"

#include <gtest/gtest.h>

#include <QSet>

#include <ostream>

namespace {

using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

const QString kBillPrinter = QStringLiteral("10.2.0.1");

// Table 12's three guests: guest 1 paid cash for two burgers, guest 2 owes for a salad, guest 3
// had nothing of their own; all share three portions of chips and a dip and the service charge.
QList<GuestBill> tableBills()
{
    // Amounts are in pence and add up. Guest 1: 2400 + 334 + 160 - 40 = 2854. Guest 2: 900 + 333 +
    // 160 - 40 = 1353. Guest 3: 333 + 160 - 40 = 453. Together they make the table total of 4660,
    // and the shares 334 + 333 + 333 make 1000. Change one figure and the totals must follow.
    GuestBill first;
    first.guestIndex = 0;
    first.guestCount = 3;
    // The amount is for the whole line, not for one burger: two burgers print as 24.00.
    first.lines = { { 2, QStringLiteral("Burger"), QStringLiteral("No onions"), 2400 } };
    first.sharedAmount = 334;
    first.sharedLabels = { QStringLiteral("3 x Chips"), QStringLiteral("Dip") };
    first.extras
        = { { QStringLiteral("Service charge"), 160 }, { QStringLiteral("Discount"), -40 } };
    first.guestTotal = 2854;
    first.tableTotal = 4660;
    first.paidWith = QStringLiteral("Cash");
    first.paid = true;
    // Copying carries over the guest count, shared labels, extras and table total. What differs
    // has to be set again, including the payment, or guest 2 would count as paid in cash.
    GuestBill second = first;
    second.guestIndex = 1;
    second.lines = { { 1, QStringLiteral("Salad"), std::nullopt, 900 } };
    second.sharedAmount = 333;
    second.guestTotal = 1353;
    second.paidWith.reset();
    second.paid = false;
    // Copied from the second bill, so this guest is unpaid too and has the same share of 333.
    GuestBill third = second;
    third.guestIndex = 2;
    third.lines.clear();
    third.guestTotal = 453;
    return { first, second, third };
}

// An item line at 48 columns: quantity column, text, the price at the right edge.
QString itemLine(const QString &quantity, const QString &text, const QString &price)
{
    // For "1", "Salad" and "9.00" the text is padded to 48 - 4 = 44 characters and the price fills
    // the last four. An empty quantity still takes its three columns. leftJustified does not cut,
    // so a text that is too long would make the line wider than 48.
    return (quantity.leftJustified(3) + text).leftJustified(48 - price.size()) + price;
}

QString totalLine(const QString &label, const QString &value)
{
    // A label of 38 columns and a value of 10 make up the 48 columns of the printer.
    return label.leftJustified(38) + value.rightJustified(10);
}

QStringList trimmed(const QStringList &lines)
{
    // Removes the padding around each line, so a test can look for a text without knowing where on
    // the paper it stands.
    QStringList out;
    for (const QString &line : lines) {
        out << line.trimmed();
    }
    return out;
}

// The printer service with the customer printer at 48 columns.
class GuestBillPrinting : public testing_support::PrinterServiceTest
{
protected:
    void SetUp() override
    {
        PrinterServiceTest::SetUp();
        useCustomerPrinter(kBillPrinter, 48);
        // The presenter is set on the class, not on one service, and its second function captures
        // this fixture. TearDown has to clear it, or a later notice would write to a fixture that
        // is gone.
        PrinterService::setPrintingToastPresenter(
            { [] { return true; }, [this](const QString &m) { toasts << m; } });
    }
    void TearDown() override
    {
        PrinterService::setPrintingToastPresenter({});
        PrinterServiceTest::TearDown();
    }

    // The customer printer at that address; its width is asked of the printer when none is
    // given.
    void useCustomerPrinter(const QString &address, std::optional<int> columns)
    {
        awaitTask(config->setCustomerPrinter(address));
        if (columns) {
            prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(address), *columns);
        }
    }

    QList<PrintDeliveryRecord> history() { return awaitTask(service()->getPrintDeliveries()); }

    QStringList toasts;
};

TEST_F(GuestBillPrinting, EachGuestGetsARecordAndAllAreSentOnlyOnceAllArePrepared)
{
    // What print history held when the first bill reached the printer.
    qsizetype recordedAtFirstBytes = -1;
    // Only the first arrival is kept: -1 means that nothing has come yet, and later bytes leave
    // the value alone. A count of 3 at that moment shows that every bill had its record before the
    // first one was sent.
    QObject::connect(&printer, &FakePrinter::bytesReceived, &printer, [&] {
        if (recordedAtFirstBytes < 0) {
            recordedAtFirstBytes = service()->ledger().listNow(service()->deliveryScope()).size();
        }
    });
    EXPECT_TRUE(awaitTask(service()->printGuestBills(receipt_orders::tableOrder(), tableBills())));
    // Each bill goes out over a connection of its own, so three closed connections mean that the
    // printer has received them all.
    ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() == 3; }));
    EXPECT_EQ(recordedAtFirstBytes, 3);

    const QList<PrintDeliveryRecord> records = history();
    ASSERT_EQ(records.size(), 3);
    QStringList destinations;
    QStringList names;
    QSet<QString> jobs;
    for (const PrintDeliveryRecord &record : records) {
        destinations << record.destination;
        names << record.printerName.value_or(QString());
        jobs.insert(record.job);
        EXPECT_EQ(record.document, QStringLiteral("Guest bill"));
        EXPECT_EQ(record.order, QStringLiteral("1044"));
        EXPECT_EQ(record.status, PrintDeliveryStatus::dispatched);
    }
    // The test makes no demand on the order in which history lists the records, so both lists are
    // sorted before they are compared.
    destinations.sort();
    names.sort();
    EXPECT_EQ(destinations,
        QStringList({ QStringLiteral("customer:guest-1"), QStringLiteral("customer:guest-2"),
            QStringLiteral("customer:guest-3") }));
    EXPECT_EQ(names,
        QStringList({ QStringLiteral("Guest 1 bill"), QStringLiteral("Guest 2 bill"),
            QStringLiteral("Guest 3 bill") }));
    EXPECT_EQ(jobs.size(), 3) << "each bill is a job of its own";
}

TEST_F(GuestBillPrinting, AnUnpaidBillShowsItsLinesShareExtrasAndWhatIsOwed)
{
    const QByteArray bytes = awaitTask(
        service()->generateGuestBillBytes(receipt_orders::tableOrder(), tableBills().at(1), 48));
    EXPECT_TRUE(matchesGolden(bytes, QStringLiteral("guest_bill_unpaid_48")));
    const QStringList lines = printedLines(bytes);
    const QStringList expected
        = { itemLine(QStringLiteral("1"), QStringLiteral("Salad"), QStringLiteral("9.00")),
              itemLine(QString(), QStringLiteral("Shared (1/3)"), QStringLiteral("3.33")),
              itemLine(QString(), QStringLiteral("   3 x Chips"), QString()),
              itemLine(QString(), QStringLiteral("   Dip"), QString()),
              totalLine(QStringLiteral("Service charge"), QStringLiteral("\u00a31.60")),
              totalLine(QStringLiteral("Discount"), QStringLiteral("-\u00a30.40")),
              totalLine(QStringLiteral("Guest 2 total"), QStringLiteral("\u00a313.53")) };
    // These lines are compared with their padding, so a price in the wrong column fails as well as
    // a wrong text.
    for (const QString &line : expected) {
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " in\n"
                                          << lines.join(QLatin1Char('\n')).toStdString();
    }
    const QStringList texts = trimmed(lines);
    for (const char *text : { "GUEST 2 OF 3", "TO PAY \u00a313.53", "Table total \u00a346.60" }) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    }
    // filter looks for the text inside a line, while contains on the list wants the whole line to
    // match. An unpaid bill must have no payment line, whatever method would follow the dot.
    EXPECT_TRUE(texts.filter(QStringLiteral("PAID \u00b7")).isEmpty());
}

// The bill's last line names the whole order's total: the table's at a table, the order's for
// any other order split between guests.
TEST_F(GuestBillPrinting, TheWholeTotalIsNamedForWhatTheOrderIs)
{
    // Only the order changes, in both its type and its table; the bill is the same one that prints
    // "Table total" for a table order.
    Order takeaway = receipt_orders::tableOrder();
    takeaway.orderType = OrderType::takeAway;
    takeaway.table.reset();
    const QStringList texts = trimmed(printedLines(
        awaitTask(service()->generateGuestBillBytes(takeaway, tableBills().at(1), 48))));
    EXPECT_TRUE(texts.contains(QStringLiteral("Order total \u00a346.60")))
        << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral("Table total")).isEmpty());
}

// A paid bill says how it was paid; a detail sits under its line; a share of nothing is left
// out, while a share of one penny either way is printed.
struct BillRow
{
    const char *name;
    MinorUnits shared;
    // Without a value a paid bill prints a bare "PAID", with no dot and no method after it.
    std::optional<QString> paidWith;
    bool paid;
    // Each of these must equal a whole trimmed line.
    QStringList present;
    // None of these may occur even as part of a line, so "TO PAY" rules out that line with any
    // amount.
    QStringList absent;
};

void PrintTo(const BillRow &row, std::ostream *out)
{
    *out << row.name;
}

class BillCases : public GuestBillPrinting, public ::testing::WithParamInterface<BillRow>
{
};

TEST_P(BillCases, PrintWhatTheGuestsBillSays)
{
    // Starts from guest 1's bill and changes three fields. The guest total is not worked out
    // again, so the rows check which lines are printed and not the sums.
    GuestBill bill = tableBills().first();
    bill.sharedAmount = GetParam().shared;
    bill.paidWith = GetParam().paidWith;
    bill.paid = GetParam().paid;
    const QStringList texts = trimmed(printedLines(
        awaitTask(service()->generateGuestBillBytes(receipt_orders::tableOrder(), bill, 48))));
    for (const QString &text : GetParam().present) {
        EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " in\n"
                                          << texts.join(QLatin1Char('\n')).toStdString();
    }
    for (const QString &text : GetParam().absent) {
        EXPECT_TRUE(texts.filter(text).isEmpty()) << text.toStdString();
    }
}

// A share of 0 drops the labels of the shared dishes along with the share line, while -1 still
// prints as -0.01. The expected share line is trimmed because its empty quantity column starts it
// with spaces, and the printed lines are trimmed before the comparison.
INSTANTIATE_TEST_SUITE_P(Bills, BillCases,
    ::testing::Values(
        BillRow { "PaidByCard", 334, QStringLiteral("Card"), true,
            { QStringLiteral("PAID \u00b7 Card"),
                itemLine(QStringLiteral("2"), QStringLiteral("Burger"), QStringLiteral("24.00")),
                QStringLiteral("No onions") },
            { QStringLiteral("TO PAY") } },
        BillRow { "PaidWithoutACaption", 334, std::nullopt, true, { QStringLiteral("PAID") },
            { QStringLiteral("PAID \u00b7"), QStringLiteral("TO PAY") } },
        BillRow { "NoShare", 0, QStringLiteral("Cash"), true, {},
            { QStringLiteral("Shared"), QStringLiteral("3 x Chips") } },
        BillRow { "ANegativePenny", -1, QStringLiteral("Cash"), true,
            { itemLine(QString(), QStringLiteral("Shared (1/3)"), QStringLiteral("-0.01"))
                    .trimmed() },
            {} }),
    testing_support::rowName);

TEST_F(GuestBillPrinting, ARefusingPrinterIsAFalseResultWithEveryBillKept)
{
    printer.setMode(FakePrinter::Mode::Refuse);
    EXPECT_FALSE(awaitTask(service()->printGuestBills(receipt_orders::tableOrder(), tableBills())));
    const QList<PrintDeliveryRecord> records = history();
    ASSERT_EQ(records.size(), 3);
    for (const PrintDeliveryRecord &record : records) {
        // The exact status is left open; what counts is that a bill the printer refused is not
        // recorded as sent.
        EXPECT_NE(record.status, PrintDeliveryStatus::dispatched)
            << record.destination.toStdString();
    }
    EXPECT_FALSE(toasts.isEmpty()) << "the printer notice";
}

TEST_F(GuestBillPrinting, NoBillsIsFalseWithoutTouchingPrintHistory)
{
    EXPECT_FALSE(awaitTask(service()->printGuestBills(receipt_orders::tableOrder(), {})));
    EXPECT_TRUE(history().isEmpty());
    // With an empty list the printer is not even contacted.
    EXPECT_EQ(printer.connectionCount(), 0);
}

TEST_F(GuestBillPrinting, ATerminalChangedWhileTheBillsAreMadeStopsThemAll)
{
    // The printer's width is asked for while the first bill is made (a printer not asked
    // before: widths are remembered for the process); the terminal is registered anew meanwhile.
    useCustomerPrinter(QStringLiteral("10.2.0.77"), std::nullopt);
    printer.setModelReply(FakePrinter::modelReplyFor("TM-T88V"));
    // The handler runs in the middle of the print job, when the printer is asked for its model, so
    // the terminal changes between the start of the job and the sending of the bills.
    QObject::connect(
        &printer, &FakePrinter::modelQueried, &printer, [&] { registerAs(QStringLiteral("32")); });
    // The scope is read before the job starts, because registering another terminal changes it.
    // The ledger is later searched under this old scope, where the stopped job would have left its
    // records.
    const QString before = service()->deliveryScope();
    // Stays empty when nothing is thrown, so the comparison below also fails if the job simply
    // goes through.
    std::optional<QString> failure;
    try {
        awaitTask(service()->printGuestBills(receipt_orders::tableOrder(), tableBills()));
    } catch (const StateError &e) {
        failure = QString::fromUtf8(e.what());
    }
    EXPECT_EQ(failure, QStringLiteral("Terminal changed while preparing this print job."));
    EXPECT_TRUE(service()->ledger().listNow(before).isEmpty());
    EXPECT_EQ(printer.connectionCount(), 1) << "only the width was asked";
}

} // namespace
