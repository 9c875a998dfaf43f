#include "transport_fixture.h"

#include "fake_ipp_printer.h"
#include "manual_clock.h"

#include <gtest/gtest.h>

using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

namespace {

const QString kRawAddress = QStringLiteral("127.0.0.21");
const QByteArray kRawReceipt = QByteArray("\x1b@Table 4\n2 x Coffee  4.80\n\x1dV\x00", 27);

struct BytesCase
{
    const char *name;
    QString documentName;
    bool silent;
    bool beeps;
};

class DispatchBytes : public TransportTest, public ::testing::WithParamInterface<BytesCase>
{
};

// What reaches the printer: the document, plus the beeper command only for a beeping receipt.
TEST_P(DispatchBytes, PrinterReceivesExactlyTheDocument)
{
    const BytesCase &c = GetParam();
    FakePrinter printer;
    routes.insert(kRawAddress, Route { printer.port(), closed.port() });
    if (c.silent) {
        awaitTask(config->setPrinterBeeps(kRawAddress, false));
    }
    const auto service = makeService();

    const auto outcome = awaitTask(service->transports().dispatchDeliveryBytes(
        kRawAddress, kRawReceipt, c.documentName, "job"));

    EXPECT_EQ(outcome, PrintDispatchOutcome::dispatched);
    const QByteArray expected = c.beeps ? kRawReceipt + kBeep : kRawReceipt;
    ASSERT_TRUE(waitUntil([&] {
        return printer.closedConnectionCount() > 0 && printer.allBytes().size() >= expected.size();
    }));
    EXPECT_EQ(printer.allBytes(), expected);
    // A label first probes the port (an empty connection); the document goes in one connection.
    const QList<QByteArray> connections = printer.connections();
    EXPECT_EQ(std::count(connections.begin(), connections.end(), expected), 1);
}

INSTANTIATE_TEST_SUITE_P(Documents, DispatchBytes,
    ::testing::Values(BytesCase { "receipt_beeps", QStringLiteral("Customer"), false, true },
        BytesCase {
            "silent_printer_gets_document_unchanged", QStringLiteral("Customer"), true, false },
        BytesCase { "label_never_beeps", QStringLiteral("Label"), false, false }),
    [](const auto &info) { return std::string(info.param.name); });

struct FailureCase
{
    const char *name;
    FakePrinter::Mode mode;
    PrintDispatchOutcome outcome;
};

class DispatchFailures : public TransportTest, public ::testing::WithParamInterface<FailureCase>
{
};

// Bigger than every socket buffer on the way, so the send is still running when the printer
// misbehaves.
const QByteArray kLongDocument(24 * 1024 * 1024, 'x');

TEST_P(DispatchFailures, PrinterThatMisbehavesGivesTheRightOutcome)
{
    const FailureCase &c = GetParam();
    FakePrinter printer;
    printer.setMode(c.mode);
    routes.insert(kRawAddress, Route { printer.port(), closed.port() });
    const auto service = makeService();

    const auto outcome = awaitTask(
        service->transports().dispatchDeliveryBytes(kRawAddress, kLongDocument, "Customer", "job"));

    EXPECT_EQ(outcome, c.outcome) << printDispatchOutcomeName(outcome).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Printers, DispatchFailures,
    ::testing::Values(FailureCase { "closed_port_is_not_sent", FakePrinter::Mode::Refuse,
                          PrintDispatchOutcome::notSent },
        FailureCase { "reset_mid_send_is_uncertain", FakePrinter::Mode::ResetOnData,
            PrintDispatchOutcome::uncertain },
        FailureCase { "printer_that_never_drains_is_uncertain", FakePrinter::Mode::Stall,
            PrintDispatchOutcome::uncertain }),
    [](const auto &info) { return std::string(info.param.name); });

// A printer that takes an ordinary ticket whole and then resets the connection may have dropped
// it: the copy is in doubt, never recorded as printed.
TEST_F(TransportTest, ResetRightAfterAnOrdinaryTicketLeavesItUncertain)
{
    FakePrinter printer;
    printer.setMode(FakePrinter::Mode::ResetOnData);
    routes.insert(kRawAddress, Route { printer.port(), closed.port() });
    const auto service = makeService();
    const QByteArray ticket(1200, 'k');
    const auto outcome = awaitTask(
        service->transports().dispatchDeliveryBytes(kRawAddress, ticket, "Kitchen", "job"));
    EXPECT_EQ(outcome, PrintDispatchOutcome::uncertain)
        << printDispatchOutcomeName(outcome).toStdString();
}

// A printer that took the whole copy and closed its side printed it, however late the terminal
// looks: a UI thread kept busy past the printer's answer limit (a long order worked on meanwhile)
// reads first what the printer said in that time, and never takes a delivered copy for one in
// doubt. A label first asks whether the printer speaks raw, on a connection of its own.
class BusyPastTheAnswerLimit : public TransportTest,
                               public ::testing::WithParamInterface<const char *>
{
};

TEST_P(BusyPastTheAnswerLimit, CopyThePrinterClosedOnIsDispatched)
{
    testing_support::ManualClock clock;
    FakePrinter printer;
    routes.insert(kRawAddress, Route { printer.port(), closed.port() });
    const auto service = makeService();
    // The printer closes once it has read the copy; the terminal sees that only after the limit.
    QObject::connect(&printer, &FakePrinter::connectionClosed, &printer,
        [&clock, wait = options.printerCloseWait] { clock.advance(wait * 3); });

    const auto outcome = awaitTask(service->transports().dispatchDeliveryBytes(
        kRawAddress, kRawReceipt, QString::fromLatin1(GetParam()), "job"));

    EXPECT_EQ(outcome, PrintDispatchOutcome::dispatched)
        << printDispatchOutcomeName(outcome).toStdString();
    // A kitchen ticket ends with the beeper command.
    const QList<QByteArray> connections = printer.connections();
    EXPECT_EQ(std::count_if(connections.begin(), connections.end(),
                  [](const QByteArray &bytes) { return bytes.startsWith(kRawReceipt); }),
        1);
}

INSTANTIATE_TEST_SUITE_P(Documents, BusyPastTheAnswerLimit, ::testing::Values("Kitchen", "Label"),
    [](const auto &info) { return std::string(info.param); });

struct EmptyCase
{
    const char *name;
    QString target;
    QByteArray bytes;
};

class DispatchNothing : public TransportTest, public ::testing::WithParamInterface<EmptyCase>
{
};

TEST_P(DispatchNothing, EmptyTargetOrDocumentOpensNoConnection)
{
    const EmptyCase &c = GetParam();
    FakePrinter printer;
    routes.insert(kRawAddress, Route { printer.port(), printer.port() });
    routes.insert(QString(), Route { printer.port(), printer.port() });
    const auto service = makeService();

    for (const QString &document : { QStringLiteral("Customer"), QStringLiteral("Label") }) {
        EXPECT_EQ(awaitTask(service->transports().dispatchDeliveryBytes(
                      c.target, c.bytes, document, "job")),
            PrintDispatchOutcome::notSent);
    }
    EXPECT_EQ(resolved, 0);
    EXPECT_EQ(printer.connectionCount(), 0);
    EXPECT_EQ(builtInClient->statusQueries(), 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DispatchNothing,
    ::testing::Values(EmptyCase { "empty_target", QString(), kRawReceipt },
        EmptyCase { "empty_document", kRawAddress, QByteArray() },
        EmptyCase { "empty_document_to_built_in", QStringLiteral("sunmi:internal"), QByteArray() }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransportTest, ReceiptToPrinterThatOnlySpeaksIppIsNotSent)
{
    FakeIppPrinter ipp(QStringLiteral("printer"));
    routes.insert(kRawAddress, Route { closed.port(), ipp.port() });
    const auto service = makeService();

    EXPECT_EQ(awaitTask(service->transports().dispatchDeliveryBytes(
                  kRawAddress, kRawReceipt, "Customer", "job")),
        PrintDispatchOutcome::notSent);
    EXPECT_TRUE(ipp.requests().isEmpty());
}

TEST_F(TransportTest, LabelGoesByIppWhenPortRawRefusesEvenAfterDetectionChoseRaw)
{
    FakePrinter raw;
    FakeIppPrinter ipp(QStringLiteral("printer"));
    routes.insert(kRawAddress, Route { raw.port(), ipp.port() });
    const auto service = makeService();
    ASSERT_EQ(
        awaitTask(service->transports().detectTransport(kRawAddress)), PrinterTransport::raw9100);
    raw.setMode(FakePrinter::Mode::Refuse);

    const QByteArray label = ippFixture(QStringLiteral("label.zpl"));
    EXPECT_EQ(awaitTask(service->transports().dispatchDeliveryBytes(
                  kRawAddress, label, "Label", "Label_1")),
        PrintDispatchOutcome::dispatched);
    ASSERT_EQ(ipp.requests().size(), 1);
    EXPECT_TRUE(ipp.requests().first().endsWith(label)); // no beeper command on a label
}

TEST_F(TransportTest, DetectionCachesWhatAnsweredAndProbesAgainWhenNothingDid)
{
    FakePrinter raw;
    FakeIppPrinter ipp(QStringLiteral("printer"));
    const QString ippOnly = QStringLiteral("127.0.0.22");
    const QString nothing = QStringLiteral("127.0.0.23");
    routes.insert(kRawAddress, Route { raw.port(), ipp.port() });
    routes.insert(ippOnly, Route { closed.port(), ipp.port() });
    const auto service = makeService();
    auto &transports = service->transports();

    EXPECT_EQ(
        awaitTask(service->transports().detectTransport(kRawAddress)), PrinterTransport::raw9100);
    EXPECT_EQ(awaitTask(service->transports().detectTransport(ippOnly)), PrinterTransport::ipp);
    EXPECT_EQ(awaitTask(service->transports().detectTransport(nothing)), PrinterTransport::raw9100);
    EXPECT_EQ(transports.cachedTransport(kRawAddress), PrinterTransport::raw9100);
    EXPECT_EQ(transports.cachedTransport(ippOnly), PrinterTransport::ipp);
    EXPECT_EQ(transports.cachedTransport(nothing), std::nullopt);

    // A cached answer is not probed again, even when the printer has gone.
    raw.setMode(FakePrinter::Mode::Refuse);
    const int probes = raw.connectionCount();
    EXPECT_EQ(
        awaitTask(service->transports().detectTransport(kRawAddress)), PrinterTransport::raw9100);
    EXPECT_EQ(raw.connectionCount(), probes);
}

TEST_F(TransportTest, ConnectionTestTriesRawThenIpp)
{
    FakeIppPrinter ipp(QStringLiteral("printer"));
    routes.insert(kRawAddress, Route { closed.port(), ipp.port() });
    const auto service = makeService();

    EXPECT_TRUE(awaitTask(service->transports().testConnection(kRawAddress)));
    EXPECT_EQ(service->transports().cachedTransport(kRawAddress), PrinterTransport::ipp);
    EXPECT_FALSE(awaitTask(service->transports().testConnection(QStringLiteral("127.0.0.24"))));
}

} // namespace
