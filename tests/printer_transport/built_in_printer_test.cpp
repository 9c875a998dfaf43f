/*
 * Checks how the terminal's built-in printer is driven, from its status text to the outcome
 * reported for a document. Each test scripts the answers of builtInClient, sends something through
 * the service or the channel, and compares the result with what the client recorded. A problem
 * found while asking for the status leaves the document not sent, while a problem in the print
 * step leaves it uncertain, because paper may already have come out. The remaining tests cover
 * labels, the text of a failure, a platform without such a printer, and the cash drawer.
 */
#include "transport_fixture.h"

#include "exception_match.h"

#include <gtest/gtest.h>

using testing_support::as;
using testing_support::awaitTask;
using Step = platform::BuiltInPrinterStep;

namespace {

// Used where a network printer would have an IP address; a document sent to it goes to the
// built-in printer.
const QString kBuiltIn = QStringLiteral("sunmi:internal");
// The hex escape ends at the @, which is not a hex digit, so the receipt starts with the two bytes
// of ESC @.
const QByteArray kBuiltInReceipt = "\x1b@Thank you\n";

struct StatusCase
{
    const char *name;
    // No value means the printer gave no status at all, which is kept apart from an empty text.
    // Both must read as unknown.
    std::optional<QString> text;
    SunmiPrinterStatus status;
};

class BuiltInStatus : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(BuiltInStatus, StatusTextReadsAsState)
{
    EXPECT_EQ(SunmiPrinterChannel::statusToEnum(GetParam().text), GetParam().status);
}

// Case and surrounding spaces do not matter, and only the part after the dot counts:
// "PrinterStatus.NORMAL" is ready, but "READY.BUSY" is judged by BUSY and is unknown. WARN still
// allows printing, while NEAR_PAPER_END already counts as out of paper. GoogleTest uses the row
// names in test names, so they must be unique and contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, BuiltInStatus,
    ::testing::Values(StatusCase { "normal_with_prefix", QStringLiteral("PrinterStatus.NORMAL"),
                          SunmiPrinterStatus::ready },
        StatusCase {
            "ready_padded_lower_case", QStringLiteral("  ready "), SunmiPrinterStatus::ready },
        StatusCase { "warn", QStringLiteral("WARN"), SunmiPrinterStatus::ready },
        StatusCase { "ok", QStringLiteral("ok"), SunmiPrinterStatus::ready },
        StatusCase {
            "out_of_paper", QStringLiteral("OUT_OF_PAPER"), SunmiPrinterStatus::outOfPaper },
        StatusCase {
            "near_paper_end", QStringLiteral("NEAR_PAPER_END"), SunmiPrinterStatus::outOfPaper },
        StatusCase { "cover_open", QStringLiteral("COVER_OPEN"), SunmiPrinterStatus::coverOpen },
        StatusCase { "lid", QStringLiteral("Status.LID_UP"), SunmiPrinterStatus::coverOpen },
        StatusCase { "overheated", QStringLiteral("OVERHEATED"), SunmiPrinterStatus::overheated },
        StatusCase { "error", QStringLiteral("ERROR"), SunmiPrinterStatus::unknown },
        StatusCase { "empty", QString(), SunmiPrinterStatus::unknown },
        StatusCase { "none", std::nullopt, SunmiPrinterStatus::unknown },
        StatusCase {
            "ready_only_in_prefix", QStringLiteral("READY.BUSY"), SunmiPrinterStatus::unknown }),
    [](const auto &info) { return std::string(info.param.name); });

struct PrintCase
{
    const char *name;
    std::optional<QString> status;
    // What the status query does: a default Step answers normally, one with a text fails with that
    // text, and one with a delay answers late.
    Step statusStep;
    // The same kinds of step for the print call, which matters only if the status query let the
    // document through.
    Step printStep;
    PrintDispatchOutcome outcome;
};

class BuiltInPrints : public TransportTest, public ::testing::WithParamInterface<PrintCase>
{
};

TEST_P(BuiltInPrints, PrinterStateDecidesOutcome)
{
    const PrintCase &c = GetParam();
    builtInClient->setStatus(c.status, c.statusStep);
    builtInClient->setPrintStep(c.printStep);
    const auto service = makeService();

    const auto outcome = awaitTask(
        service->transports().dispatchDeliveryBytes(kBuiltIn, kBuiltInReceipt, "Customer", "job"));

    EXPECT_EQ(outcome, c.outcome) << printDispatchOutcomeName(outcome).toStdString();
    // The bytes are compared only for a confirmed print. An uncertain outcome makes no claim about
    // what reached the paper.
    if (outcome == PrintDispatchOutcome::dispatched) {
        // The built-in printer has no beeper command appended.
        EXPECT_EQ(builtInClient->printed(), QList<QByteArray> { kBuiltInReceipt });
    }
}

// The 600 ms steps are longer than the service waits, so they end as timeouts. The same delay
// gives notSent in the status query and uncertain in the print call, since only the second may
// have produced a receipt that a repeat would duplicate.
INSTANTIATE_TEST_SUITE_P(Printer, BuiltInPrints,
    ::testing::Values(PrintCase { "ready_printer_confirms", QStringLiteral("READY"), {}, {},
                          PrintDispatchOutcome::dispatched },
        PrintCase { "status_query_fails", QStringLiteral("READY"), Step { QStringLiteral("gone") },
            {}, PrintDispatchOutcome::notSent },
        PrintCase { "status_query_times_out", QStringLiteral("READY"), Step { std::nullopt, 600ms },
            {}, PrintDispatchOutcome::notSent },
        PrintCase {
            "out_of_paper", QStringLiteral("OUT_OF_PAPER"), {}, {}, PrintDispatchOutcome::notSent },
        PrintCase { "print_not_confirmed", QStringLiteral("READY"), {},
            Step { QStringLiteral("jammed") }, PrintDispatchOutcome::uncertain },
        PrintCase { "print_times_out", QStringLiteral("READY"), {}, Step { std::nullopt, 600ms },
            PrintDispatchOutcome::uncertain }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransportTest, BuiltInPrinterStaysReadyForTheNextReceipt)
{
    // Each print asks the printer's state again; asking must not use up the answer.
    builtInClient->setStatus(QStringLiteral("READY"));
    const auto service = makeService();

    // Two rounds are needed: the first would succeed even if the scripted status were consumed by
    // being read.
    for (int receipt = 0; receipt < 2; ++receipt) {
        EXPECT_EQ(awaitTask(service->transports().dispatchDeliveryBytes(
                      kBuiltIn, kBuiltInReceipt, "Customer", "job")),
            PrintDispatchOutcome::dispatched)
            << "receipt " << receipt;
    }
}

TEST_F(TransportTest, LabelIsNeverSentToBuiltInPrinter)
{
    const auto service = makeService();
    EXPECT_EQ(
        awaitTask(service->transports().dispatchDeliveryBytes(kBuiltIn, "^XA^XZ", "Label", "job")),
        PrintDispatchOutcome::notSent);
    // No status query was made, so the label was turned away before the printer was contacted, not
    // because of its state.
    EXPECT_EQ(builtInClient->statusQueries(), 0);
    EXPECT_TRUE(builtInClient->printed().isEmpty());
}

TEST_F(TransportTest, FailuresOfBuiltInPrinterCarryStatusAndWhetherItMayHavePrinted)
{
    builtInClient->setStatus(QStringLiteral("PrinterStatus.COVER_OPEN"));
    // The channel is called directly because dispatchDeliveryBytes reports an outcome, and this
    // test needs the exception itself.
    SunmiPrinterChannel &channel = builtIn;
    std::exception_ptr failure;
    try {
        awaitTask(channel.printRaw(kBuiltInReceipt));
    } catch (...) {
        failure = std::current_exception();
    }
    const auto error = as<SunmiPrinterException>(failure);
    ASSERT_TRUE(error.has_value());
    // An open cover is found before any bytes are handed over, so the caller may print again
    // without risking a duplicate.
    EXPECT_FALSE(error->mayHavePrinted());
    // The message carries both the state that was recognised and the printer's own text, so a
    // status that maps to a broad state can still be traced.
    EXPECT_STREQ(error->what(),
        "SunmiPrinterException(SunmiPrinterStatus.coverOpen): Sunmi printer not ready: "
        "PrinterStatus.COVER_OPEN");
}

// This machine has no built-in printer: the shared channel says so and documents to it end not
// sent, while the drawer and the test send fail to their callers.
TEST_F(TransportTest, BuiltInPrinterIsUnavailableOnThisPlatform)
{
    SunmiPrinterChannel &shared = SunmiPrinterChannel::instance();
    EXPECT_FALSE(awaitTask(shared.isAvailable()));
    EXPECT_TRUE(awaitTask(shared.getDiagnostics()).isEmpty());

    // Built directly rather than through makeService, so the service uses the shared channel and
    // not the fixture's scripted one.
    const auto service = std::make_shared<PrinterService>(config);
    EXPECT_EQ(awaitTask(service->transports().dispatchDeliveryBytes(
                  kBuiltIn, kBuiltInReceipt, "Customer", "job")),
        PrintDispatchOutcome::notSent);
    // The two calls fail with different types: the drawer passes on the platform's error, while
    // the test send reports a SunmiPrinterException.
    EXPECT_THROW(awaitTask(service->openSunmiCashDrawer()), platform::BuiltInPrinterError);
    EXPECT_THROW(awaitTask(service->sendToSunmi(kBuiltInReceipt)), SunmiPrinterException);
}

TEST_F(TransportTest, DrawerOpensThroughBuiltInPrinterAndFailsWhenItDoesNotAnswer)
{
    const auto service = makeService();
    awaitTask(service->openSunmiCashDrawer());
    EXPECT_EQ(builtInClient->drawerKicks(), 1);

    // The late answer makes the second attempt time out, and the caller must hear of it because a
    // drawer kick has no outcome value to return.
    builtInClient->setDrawerStep(Step { std::nullopt, 600ms });
    EXPECT_THROW(awaitTask(service->openSunmiCashDrawer()), platform::BuiltInPrinterError);
}

} // namespace
