// The receipt printer's test page: sent once, directly, with its outcome as success or a failure
// the printer card can show.
#include "transport_fixture.h"

#include "peripheral/printing/printer_exceptions.h"

#include "exception_match.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace test_receipt_test {

using testing_support::as;
using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

// Serves as a key in the routes table, which leads it to a fake printer's port in the tests that
// add a route.
const QString kAddress = QStringLiteral("192.168.1.20");

class TestReceipt : public TransportTest
{
protected:
    // Runs the test print and hands back the exception it ended with, or a null pointer when the
    // page was sent. Tests can then look at the type and fields of the failure, which EXPECT_THROW
    // would not let them do.
    std::exception_ptr failureOf(const std::shared_ptr<PrinterService> &service, QString address)
    {
        try {
            awaitTask(service->testReceipt(std::move(address)));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};

TEST_F(TestReceipt, ThePagePrintsInTheWesternCodeTableAndBeeps)
{
    FakePrinter printer;
    routes.insert(kAddress, Route { printer.port(), closed.port() });
    const auto service = makeService();

    awaitTask(service->testReceipt(kAddress));

    // The fake printer has the whole page only once the connection is closed; reading earlier
    // could see part of it. ASSERT also ends the test before first() is called on an empty list.
    ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() == 1; }));
    const QByteArray bytes = printer.connections().first();
    // Equality rules out anything before the page or after the beep.
    EXPECT_EQ(bytes, PrinterService::testReceiptBytes() + kBeep);
    // ESC t selects the code table, here number 16. It has to come before the text, because the
    // printer reads bytes above 0x7f through the table in force.
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("1b7410"))) << "CP1252 chosen first";
    // Each accented letter must be one CP1252 byte, not a UTF-8 pair. The literal is split after
    // \xe5 and \xf8 because the letters that follow, b and d, are hex digits and would be read as
    // part of the escape.
    EXPECT_TRUE(bytes.contains(QByteArray("Special 2: bl\xe5"
                                          "b\xe6rgr\xf8"
                                          "d")));
    EXPECT_TRUE(bytes.contains(QByteArray("Special 1: \xe0\xc0 \xe8\xc8 \xe9\xc9")));
    EXPECT_TRUE(bytes.contains(QByteArray::fromHex("1b6402")));
}

TEST_F(TestReceipt, ASilentPrinterGetsThePageWithoutTheBeep)
{
    FakePrinter printer;
    routes.insert(kAddress, Route { printer.port(), closed.port() });
    // The beep setting is stored per address, so it has to be saved for the same address the page
    // is sent to.
    awaitTask(config->setPrinterBeeps(kAddress, false));

    awaitTask(makeService()->testReceipt(kAddress));

    ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() == 1; }));
    EXPECT_EQ(printer.connections().first(), PrinterService::testReceiptBytes());
}

TEST_F(TestReceipt, ALabelPrintersAddressIsRefusedBeforeAnythingIsSent)
{
    FakePrinter printer;
    routes.insert(kAddress, Route { printer.port(), closed.port() });
    // Saving the address for a label printer is enough to have the receipt page refused, although
    // a printer is listening behind the route.
    awaitTask(config->setLabelPrinterIp(QStringLiteral("lp-1"), kAddress));

    const auto mismatch = as<PrinterProtocolMismatchException>(failureOf(makeService(), kAddress));

    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->message(),
        QStringLiteral("This IP is configured as a label (ZPL) printer. Use Print Test Label "
                       "instead of an ESC/POS test print."));
    // Zero lookups show that the refusal comes before the address is even resolved, not after a
    // failed connection.
    EXPECT_EQ(resolved, 0);
    EXPECT_EQ(printer.connectionCount(), 0);
}

// No route is added for the address, and the exception must name the address the caller asked for.
TEST_F(TestReceipt, APrinterThatRefusesIsUnreachable)
{
    const auto unreachable = as<PrinterUnreachableException>(failureOf(makeService(), kAddress));
    ASSERT_TRUE(unreachable);
    EXPECT_EQ(unreachable->printer(), kAddress);
}

TEST_F(TestReceipt, TheBuiltInPrintersPageIs48ColumnsWide)
{
    awaitTask(makeService()->testSunmiReceipt());

    ASSERT_EQ(builtInClient->printed().size(), 1);
    const QByteArray page = builtInClient->printed().first();
    EXPECT_TRUE(page.contains("SUNMI TEST PRINT"));
    EXPECT_TRUE(page.contains("your printer is working!"));
    EXPECT_TRUE(page.contains(QByteArray(48, '-') + '\n'));
    // Finding 48 dashes and a newline would also succeed on a longer line. Ruling out 49 in a row
    // makes the width exactly 48.
    EXPECT_FALSE(page.contains(QByteArray(49, '-')));
    EXPECT_FALSE(page.startsWith(QByteArray::fromHex("1b40"))) << "no reset first";
}

TEST_F(TestReceipt, ABuiltInPrinterThatIsNotReadyFailsTheTest)
{
    builtInClient->setStatus(QStringLiteral("OUT_OF_PAPER"));
    bool failed = false;
    try {
        awaitTask(makeService()->testSunmiReceipt());
    } catch (const std::exception &) {
        failed = true;
    }
    // Any standard exception counts as the failure. The empty print list then shows that the
    // status was checked before the page went out.
    EXPECT_TRUE(failed);
    EXPECT_TRUE(builtInClient->printed().isEmpty());
}

} // namespace test_receipt_test
