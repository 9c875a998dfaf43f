/*
 * Sends a test label through sendRawToPrinter and checks which transport carries it, what is
 * remembered about the printer and how failures are worded. Routes decide the path: a closed raw
 * port pushes the label to IPP, and an address without a route fails on both. Success returns true
 * and caches the transport; failure throws, and failureOf catches the exception for inspection.
 * The last tests leave the test label aside and check how addresses are classified from the
 * configuration and how the container's service behaves.
 */
#include "transport_fixture.h"

#include "fake_ipp_printer.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "peripheral/printing/printer_exceptions.h"
#include "server/http_client.h"

#include "exception_match.h"
#include "log_capture.h"

#include <gtest/gtest.h>

using testing_support::as;
using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

namespace {

const QString kLabelAddress = QStringLiteral("127.0.0.31");
const QByteArray kTestLabel = "^XA^FO20,20^FDTest label^FS^XZ";

class TestLabelSend : public TransportTest
{
protected:
    // Returns what the send threw, or null when it succeeded, so callers must check for null
    // first.
    std::exception_ptr failureOf(const std::shared_ptr<PrinterService> &service)
    {
        try {
            awaitTask(service->transports().sendRawToPrinter(kLabelAddress, kTestLabel));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};

TEST_F(TestLabelSend, RawPrinterReceivesLabelAsIs)
{
    FakePrinter printer;
    routes.insert(kLabelAddress, Route { printer.port(), closed.port() });
    const auto service = makeService();

    EXPECT_TRUE(awaitTask(service->transports().sendRawToPrinter(kLabelAddress, kTestLabel)));
    // The send can finish before the fake has read everything, so the bytes are compared after a
    // wait.
    ASSERT_TRUE(waitUntil([&] { return printer.allBytes().size() >= kTestLabel.size(); }));
    EXPECT_EQ(printer.allBytes(), kTestLabel);
    EXPECT_EQ(service->transports().cachedTransport(kLabelAddress), PrinterTransport::raw9100);
}

TEST_F(TestLabelSend, IppPrinterGetsTestLabelJob)
{
    FakeIppPrinter printer(QStringLiteral("printer"));
    routes.insert(kLabelAddress, Route { closed.port(), printer.port() });
    const auto service = makeService();

    EXPECT_TRUE(awaitTask(service->transports().sendRawToPrinter(kLabelAddress, kTestLabel)));
    ASSERT_EQ(printer.requests().size(), 1);
    // This is one encoded attribute: tag 42, length 0x0008 for "job-name", then length 0x0009 for
    // "TestLabel". Matching the lengths as well rules out the name merely turning up elsewhere in
    // the request.
    EXPECT_TRUE(printer.requests().first().contains(
        QByteArray::fromHex("420008") + "job-name" + QByteArray::fromHex("0009") + "TestLabel"));
    EXPECT_EQ(service->transports().cachedTransport(kLabelAddress), PrinterTransport::ipp);
}

TEST_F(TestLabelSend, UnreachablePrinterIsReportedInStaffWords)
{
    // The capture has to exist before the send, or the lines logged during the failure would be
    // missed.
    testing_support::LogCapture log;
    const auto failure = as<PrinterUnreachableException>(failureOf(makeService()));

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->printer(), kLabelAddress);
    EXPECT_EQ(failure->userMessage(),
        QStringLiteral("Couldn't reach the printer at 127.0.0.31. Check it's powered on and on "
                       "the same network as this terminal."));
    EXPECT_TRUE(
        failure->text().startsWith(QStringLiteral("PrinterUnreachableException(127.0.0.31): ")));
    // Raw and IPP both fail here, yet the failure is logged once and not once per transport.
    EXPECT_EQ(log.linesWith(QStringLiteral("PrinterService Error: ")).size(), 1);
    EXPECT_EQ(log.linesWith(QStringLiteral("StackTrace: ")).size(), 1);
}

struct IppFailureCase
{
    const char *name;
    FakeIppPrinter::Answer answer;
    bool unreachable; // else the IPP failure passes with its own text
    const char *text;
};

class TestLabelIppFailures : public TestLabelSend,
                             public ::testing::WithParamInterface<IppFailureCase>
{
};

TEST_P(TestLabelIppFailures, HttpFailuresAreUnreachableAndIppFailuresKeepTheirText)
{
    const IppFailureCase &c = GetParam();
    FakeIppPrinter printer(QStringLiteral("printer"));
    printer.setAnswer(c.answer);
    routes.insert(kLabelAddress, Route { closed.port(), printer.port() });

    const std::exception_ptr failure = failureOf(makeService());

    ASSERT_TRUE(failure);
    EXPECT_EQ(as<PrinterUnreachableException>(failure).has_value(), c.unreachable);
    EXPECT_EQ(printerFailureText(failure), QString::fromUtf8(c.text));
}

// An HTTP error says nothing about the job, so it is wrapped: the text gains the exception's name
// and the address in front. Status 0x0507 and the wrong request id 9 come from a printer that did
// answer, so calling it unreachable would mislead, and their own text passes through.
INSTANTIATE_TEST_SUITE_P(Answers, TestLabelIppFailures,
    ::testing::Values(
        IppFailureCase { "http_error", { 500, "no" }, true,
            "PrinterUnreachableException(127.0.0.31): IPP server returned HTTP 500 for "
            "\"TestLabel\" to \"127.0.0.31\"" },
        IppFailureCase { "job_rejected", { 200, FakeIppPrinter::ippAnswer(0x0507) }, false,
            "Printer did not accept the IPP job (status 0x0507)" },
        IppFailureCase { "malformed_answer", { 200, FakeIppPrinter::ippAnswer(0, 9) }, false,
            "IPP response does not match the print request" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransportTest, AddressesAreClassifiedByTheDocumentsConfiguredForThem)
{
    awaitTask(config->setCustomerPrinter(QStringLiteral("10.0.0.5")));
    awaitTask(config->setKitchenPrinterIp(QStringLiteral("k1"), QStringLiteral("10.0.0.6")));
    awaitTask(config->setLabelPrinterIp(QStringLiteral("l1"), QStringLiteral("10.0.0.7")));
    awaitTask(config->setLabelPrinter(QStringLiteral("10.0.0.8")));
    const auto service = makeService();

    // Customer and kitchen printers count as ESC/POS. Label printers are recognised both from a
    // numbered entry such as l1 and from the general label setting, and neither kind is taken for
    // the other.
    EXPECT_TRUE(service->transports().isEscPosPrinterIp(QStringLiteral("10.0.0.5")));
    EXPECT_TRUE(service->transports().isEscPosPrinterIp(QStringLiteral("10.0.0.6")));
    EXPECT_FALSE(service->transports().isEscPosPrinterIp(QStringLiteral("10.0.0.7")));
    EXPECT_TRUE(service->transports().isLabelPrinterIp(QStringLiteral("10.0.0.7")));
    EXPECT_TRUE(service->transports().isLabelPrinterIp(QStringLiteral("10.0.0.8")));
    EXPECT_FALSE(service->transports().isLabelPrinterIp(QStringLiteral("10.0.0.5")));
}

// The service the terminal's container hands out reaches the built-in printer layer of this
// machine and keeps its certificate pins in the terminal's preferences.
TEST_F(TransportTest, ContainerPrinterServiceUsesThisMachinesLayers)
{
    const auto container = app_main::buildServiceContainer(std::make_shared<HttpClient>(), config);
    const auto service = container->get<PrinterService>();

    // The built-in printer is addressed by name, not by network address. The test expects a
    // machine without one, where the dispatch must end as notSent and not throw.
    EXPECT_EQ(awaitTask(service->transports().dispatchDeliveryBytes(
                  QStringLiteral("sunmi:internal"), "\x1b@Hi\n", "Customer", "job")),
        PrintDispatchOutcome::notSent);
    // No beep setting was stored for this address, so beeping is on by default and the command is
    // appended to a customer receipt.
    EXPECT_EQ(service->transports().withPrinterBeep(QStringLiteral("10.0.0.5"), "x", "Customer"),
        "x" + kBeep);
}

} // namespace
