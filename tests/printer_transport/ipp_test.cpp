/*
 * Sends labels over IPP to a fake HTTPS printer and checks the request bytes, the outcome and the
 * failure texts. A test routes an address to the fake's port, builds a service from the shared
 * fixture and awaits a dispatch or a send. The dispatch calls turn trouble into an outcome, while
 * sendViaIpp throws, so tests of exceptions go through sendFailure. Certificate pins live in the
 * fixture's preferences, which tests and service share. Encoder, answer check, certificate verdict
 * and address rule are also tested directly, without a printer.
 */
#include "transport_fixture.h"

#include "fake_ipp_printer.h"
#include "peripheral/printing/ipp_print_job.h"
#include "peripheral/printing/printer_exceptions.h"

#include "exception_match.h"

#include <gtest/gtest.h>

using testing_support::as;
using testing_support::awaitTask;
using Answer = FakeIppPrinter::Answer;
using Framing = FakeIppPrinter::Framing;

namespace {

const QString kPrinter = QStringLiteral("127.0.0.1");
const QString kJob = QStringLiteral("Label_0123456789abcdef0123456789abcdef");

// Fills an answer with zero bytes up to an exact length, to test both sides of the size limit. An
// answer already longer than size comes back unchanged.
QByteArray padded(QByteArray answer, qsizetype size)
{
    answer.append(QByteArray(size - answer.size(), '\0'));
    return answer;
}

class IppTest : public TransportTest
{
protected:
    // The printer's certificate pinned as configured, its IPP port routed.
    void serve(FakeIppPrinter &printer, bool pinned = true)
    {
        // The raw port of the route is closed, so a label that tries raw printing first ends up on
        // IPP. Inserting the same address again replaces its route.
        routes.insert(kPrinter, Route { closed.port(), printer.port() });
        if (pinned) {
            PrinterCertificatePins(prefs).pin(
                kPrinter, PrinterCertificatePins::fingerprintOf(printer.certificate()));
        }
    }

    // Awaits the send and hands back what it threw, so a test can check type and text. Null means
    // the send succeeded.
    std::exception_ptr sendFailure(const std::shared_ptr<PrinterService> &service)
    {
        try {
            awaitTask(service->transports().sendViaIpp(kPrinter, "^XA^XZ", kJob));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};

TEST(IppEncoding, PrintJobRequestMatchesGoldenBytes)
{
    const QByteArray label = ippFixture(QStringLiteral("label.zpl"));
    const QByteArray request = IppPrintJobEncoder::encode(
        label, QStringLiteral("Label_x"), QStringLiteral("192.168.1.50"));

    EXPECT_EQ(request, ippFixture(QStringLiteral("print_job_192.168.1.50.bin")));
    // The request opens with version 2.0, operation 0x0002 (Print-Job) and request id 1. Then 01
    // starts the operation attributes, and 47 with length 0x0012 announces the 18 characters of
    // attributes-charset.
    EXPECT_TRUE(request.startsWith(QByteArray::fromHex("020000020000000101470012")));
    EXPECT_TRUE(request.contains("ipp://192.168.1.50:631/ipp/print"));
    EXPECT_TRUE(request.endsWith('\x03' + label));
}

TEST_F(IppTest, LabelOverHttpsSendsGoldenRequestToPinnedPrinter)
{
    FakeIppPrinter printer(QStringLiteral("printer"));
    serve(printer);
    const auto service = makeService();

    const auto outcome = awaitTask(service->transports().dispatchDeliveryBytes(
        kPrinter, ippFixture(QStringLiteral("label.zpl")), "Label", kJob));

    EXPECT_EQ(outcome, PrintDispatchOutcome::dispatched);
    ASSERT_EQ(printer.requests().size(), 1);
    EXPECT_EQ(
        printer.requests().first(), ippFixture(QStringLiteral("https_print_job_127.0.0.1.bin")));
}

struct AnswerCase
{
    const char *name;
    Answer answer;
    PrintDispatchOutcome outcome;
};

class IppAnswers : public IppTest, public ::testing::WithParamInterface<AnswerCase>
{
};

// Once the job was handed over only an answer can settle it: accepted, refused by IPP status,
// or in doubt.
TEST_P(IppAnswers, AnswerDecidesOutcome)
{
    const AnswerCase &c = GetParam();
    FakeIppPrinter printer(QStringLiteral("printer"));
    printer.setAnswer(c.answer);
    serve(printer);
    const auto service = makeService();

    const auto outcome = awaitTask(service->transports().dispatchIpp(kPrinter, "^XA^XZ", kJob));

    EXPECT_EQ(outcome, c.outcome) << printDispatchOutcomeName(outcome).toStdString();
    // One request even when the outcome is uncertain: sending again unasked could print the label
    // twice.
    EXPECT_EQ(printer.requests().size(), 1);
}

// A readable IPP status decides: 0x0000 and 0x0001 are accepted, 0x0400 is a definite refusal and
// so notSent. HTTP 500 gives no such verdict, nor does an answer that is cut short, missing, or
// numbered 2 when the request was number 1, so the job stays uncertain. The size limit lies
// between 65536 bytes, which pass, and 65537, which do not.
INSTANTIATE_TEST_SUITE_P(Answers, IppAnswers,
    ::testing::Values(
        AnswerCase { "accepted", Answer { 200, FakeIppPrinter::ippAnswer(), Framing::length },
            PrintDispatchOutcome::dispatched },
        AnswerCase { "accepted_chunked",
            Answer { 200, FakeIppPrinter::ippAnswer(0x0001), Framing::chunked },
            PrintDispatchOutcome::dispatched },
        AnswerCase { "accepted_ending_with_connection",
            Answer { 200, FakeIppPrinter::ippAnswer(), Framing::toClose },
            PrintDispatchOutcome::dispatched },
        AnswerCase { "answer_of_largest_size",
            Answer { 200, padded(FakeIppPrinter::ippAnswer(), 65536), Framing::chunked },
            PrintDispatchOutcome::dispatched },
        AnswerCase { "job_rejected", Answer { 200, FakeIppPrinter::ippAnswer(0x0400) },
            PrintDispatchOutcome::notSent },
        AnswerCase { "http_server_error", Answer { 500, "oops" }, PrintDispatchOutcome::uncertain },
        AnswerCase { "oversized_answer", Answer { 200, padded(FakeIppPrinter::ippAnswer(), 65537) },
            PrintDispatchOutcome::uncertain },
        AnswerCase { "answer_cut_short",
            Answer { 200, padded(FakeIppPrinter::ippAnswer(), 400), Framing::length, false, 120 },
            PrintDispatchOutcome::uncertain },
        AnswerCase { "malformed_answer", Answer { 200, FakeIppPrinter::ippAnswer(0, 2) },
            PrintDispatchOutcome::uncertain },
        AnswerCase { "no_answer", Answer { 200, {}, Framing::length, true },
            PrintDispatchOutcome::uncertain }),
    [](const auto &info) { return std::string(info.param.name); });

struct FormatCase
{
    const char *name;
    QByteArray body;
    const char *text;
};

class IppFormatErrors : public IppTest, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(IppFormatErrors, MalformedAnswerFailsWithItsText)
{
    const FormatCase &c = GetParam();
    FakeIppPrinter printer(QStringLiteral("printer"));
    printer.setAnswer(Answer { 200, c.body });
    serve(printer);

    const auto failure = as<IppFormatException>(sendFailure(makeService()));

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->text(), QString::fromUtf8(c.text));
}

// Version 2.0, status 0x0000 and request id 1: the eight bytes before the attribute groups. An
// answer needs at least one more, the terminator 03.
const QByteArray kHead = QByteArray::fromHex("0200000000000001");

// After kHead, 01 opens a group and 42 starts a text attribute: two-byte name length, name,
// two-byte value length, value. "0142" stops before the name length, and "014200016100" has one
// byte of the value length. Tag 7f needs four more bytes but gets two. "0142000561" claims a name
// of 5 bytes with 1 left. Length 0x8000 is refused although all 32768 bytes are there, so that row
// tests the limit and not missing data. The no_terminator row holds a complete attribute, then
// opens group 04 and ends without 03.
INSTANTIATE_TEST_SUITE_P(Answers, IppFormatErrors,
    ::testing::Values(FormatCase { "eight_bytes", kHead, "Incomplete IPP response" },
        FormatCase { "major_version_3", QByteArray::fromHex("030000000000000103"),
            "Unsupported IPP response version" },
        FormatCase { "minor_version_128", QByteArray::fromHex("028000000000000103"),
            "Unsupported IPP response version" },
        FormatCase { "other_request_id", QByteArray::fromHex("020000000000000203"),
            "IPP response does not match the print request" },
        FormatCase { "zero_tag", kHead + QByteArray::fromHex("0100"), "Invalid IPP delimiter" },
        FormatCase {
            "name_length_cut", kHead + QByteArray::fromHex("0142"), "Truncated IPP attribute" },
        FormatCase { "value_length_cut", kHead + QByteArray::fromHex("014200016100"),
            "Truncated IPP attribute" },
        FormatCase { "extended_tag_cut", kHead + QByteArray::fromHex("017f0000"),
            "Truncated IPP attribute" },
        FormatCase { "field_beyond_end", kHead + QByteArray::fromHex("0142000561"),
            "Invalid IPP attribute length" },
        FormatCase { "field_length_above_limit",
            kHead + QByteArray::fromHex("01428000") + QByteArray(0x8000, 'a'),
            "Invalid IPP attribute length" },
        FormatCase { "no_terminator", kHead + QByteArray::fromHex("014200016100016204"),
            "IPP response has no attribute terminator" },
        FormatCase { "over_largest_size", padded(FakeIppPrinter::ippAnswer(), 65537),
            "IPP response exceeds the supported size" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(IppAnswerCheck, WellFormedAnswersPass)
{
    // The smallest answer, a status at the top of the accepted range, and attribute groups with
    // an ordinary and an extended attribute before the terminator.
    EXPECT_NO_THROW(validateIppPrintResponse(QByteArray::fromHex("020000000000000103")));
    EXPECT_NO_THROW(validateIppPrintResponse(QByteArray::fromHex("010000ff0000000103")));
    // fromHex skips the spaces. The second group holds the extended attribute: 7f, a four-byte
    // tag, then name "a" and value "b" with their lengths, as in an ordinary attribute.
    EXPECT_NO_THROW(validateIppPrintResponse(
        kHead + QByteArray::fromHex("01 4200016100016202 7f0000000000016100016203")));
}

TEST_F(IppTest, RejectedJobAndHttpFailureSayWhatHappened)
{
    FakeIppPrinter printer(QStringLiteral("printer"));
    serve(printer);
    const auto service = makeService();

    printer.setAnswer(Answer { 200, FakeIppPrinter::ippAnswer(0x0400) });
    const auto rejected = as<IppJobRejectedException>(sendFailure(service));
    ASSERT_TRUE(rejected.has_value());
    EXPECT_EQ(
        rejected->text(), QStringLiteral("Printer did not accept the IPP job (status 0x0400)"));

    printer.setAnswer(Answer { 503, "busy" });
    const auto http = as<IppHttpException>(sendFailure(service));
    ASSERT_TRUE(http.has_value());
    EXPECT_EQ(http->text(),
        QStringLiteral("IPP server returned HTTP 503 for \"%1\" to \"127.0.0.1\"").arg(kJob));
    // The URI names the standard port 631 although the route leads to the fake's own port, so
    // routing does not leak into messages.
    EXPECT_EQ(http->uri(), QUrl(QStringLiteral("https://127.0.0.1:631/ipp/print")));
}

TEST_F(IppTest, RefusedConnectionIsNotSent)
{
    // No route is set, so the connection fails before a byte of the job is sent, and the outcome
    // can be definite.
    const auto service = makeService();
    EXPECT_EQ(awaitTask(service->transports().dispatchIpp(kPrinter, "^XA^XZ", kJob)),
        PrintDispatchOutcome::notSent);
}

// The certificate rule: a private printer's first certificate is pinned, and from then on only
// that certificate is accepted from that address; an address that is not private gets no such
// allowance for a certificate the platform does not trust.
TEST_F(IppTest, FirstCertificateOfPrivatePrinterIsPinnedAndNoOtherAccepted)
{
    const auto service = makeService();
    {
        FakeIppPrinter first(QStringLiteral("printer"));
        serve(first, false);
        EXPECT_EQ(awaitTask(service->transports().dispatchIpp(kPrinter, "^XA^XZ", kJob)),
            PrintDispatchOutcome::dispatched);
        // A new PrinterCertificatePins on the same preferences sees the pin, so the service stored
        // it there and not just in memory.
        EXPECT_EQ(PrinterCertificatePins(prefs).pinned(kPrinter),
            PrinterCertificatePins::fingerprintOf(first.certificate()));
    }
    FakeIppPrinter impostor(QStringLiteral("other"));
    serve(impostor, false);

    EXPECT_EQ(awaitTask(service->transports().dispatchIpp(kPrinter, "^XA^XZ", kJob)),
        PrintDispatchOutcome::notSent);
    // The certificate has to be judged before the job is sent, so the second printer receives no
    // label.
    EXPECT_TRUE(impostor.requests().isEmpty());
    // dispatchIpp reports just notSent; the exception tells a refused certificate (tls) from other
    // connection failures.
    const auto failure = as<PrinterConnectionException>(sendFailure(service));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), PrinterConnectionException::Kind::tls);
}

TEST_F(IppTest, ConfiguredPinRefusesEveryOtherCertificate)
{
    FakeIppPrinter printer(QStringLiteral("other"));
    // The route is set by hand because serve() would pin this printer's own certificate by
    // default.
    routes.insert(kPrinter, Route { closed.port(), printer.port() });
    FakeIppPrinter configured(QStringLiteral("printer"));
    PrinterCertificatePins(prefs).pin(
        kPrinter, PrinterCertificatePins::fingerprintOf(configured.certificate()));

    EXPECT_EQ(awaitTask(makeService()->transports().dispatchIpp(kPrinter, "^XA^XZ", kJob)),
        PrintDispatchOutcome::notSent);
    EXPECT_TRUE(printer.requests().isEmpty());
}

TEST_F(IppTest, UntrustedCertificateOfPublicHostIsRefused)
{
    const QString publicHost = QStringLiteral("labels.example.test");
    FakeIppPrinter printer(QStringLiteral("printer"));
    routes.insert(publicHost, Route { closed.port(), printer.port() });

    EXPECT_EQ(awaitTask(makeService()->transports().dispatchIpp(publicHost, "^XA^XZ", kJob)),
        PrintDispatchOutcome::notSent);
    EXPECT_TRUE(printer.requests().isEmpty());
    // A refused certificate must leave no pin behind, or a later attempt could match it.
    EXPECT_EQ(PrinterCertificatePins(prefs).pinned(publicHost), std::nullopt);
}

// The arguments are: private address, certificate trusted by the platform, fingerprint presented,
// fingerprint pinned. An existing pin outranks trust: "aa" matches its pin and passes untrusted,
// while "bb" is refused even when trusted. Without a pin, a private address pins what it is shown,
// and any other address depends on the platform's trust.
TEST(PrinterCertificateRule, VerdictsByAddressTrustAndPin)
{
    const QByteArray mine = "aa";
    const QByteArray other = "bb";
    using V = PrinterCertificateVerdict;
    EXPECT_EQ(judgePrinterCertificate(true, false, mine, std::nullopt), V::pinAndAccept);
    EXPECT_EQ(judgePrinterCertificate(true, true, mine, std::nullopt), V::pinAndAccept);
    EXPECT_EQ(judgePrinterCertificate(true, false, mine, mine), V::accept);
    EXPECT_EQ(judgePrinterCertificate(true, true, other, mine), V::refuse);
    EXPECT_EQ(judgePrinterCertificate(false, true, mine, std::nullopt), V::accept);
    EXPECT_EQ(judgePrinterCertificate(false, false, mine, std::nullopt), V::refuse);
    EXPECT_EQ(judgePrinterCertificate(false, true, other, mine), V::refuse);
}

struct PrivateCase
{
    const char *name;
    const char *host;
    bool isPrivate;
};

class PrivateAddresses : public ::testing::TestWithParam<PrivateCase>
{
};

TEST_P(PrivateAddresses, OnlyLoopbackAndPrivateIpv4RangesArePrivate)
{
    EXPECT_EQ(PrinterTransports::isPrivateAddress(QString::fromLatin1(GetParam().host)),
        GetParam().isPrivate);
}

// The 172 rows test both edges of the range: 16 and 31 are inside, 15 and 32 outside. A leading
// "10." is not enough: the text must be four numbers up to 255, so a host name, five parts or 256
// fail. The name localhost counts as private, but ::1 does not.
INSTANTIATE_TEST_SUITE_P(Hosts, PrivateAddresses,
    ::testing::Values(PrivateCase { "localhost", "localhost", true },
        PrivateCase { "loopback", "127.0.0.1", true }, PrivateCase { "ten_net", "10.1.2.3", true },
        PrivateCase { "one_nine_two", "192.168.1.50", true },
        PrivateCase { "one_seven_two_sixteen", "172.16.0.9", true },
        PrivateCase { "one_seven_two_thirty_one", "172.31.255.1", true },
        PrivateCase { "one_seven_two_fifteen", "172.15.0.9", false },
        PrivateCase { "one_seven_two_thirty_two", "172.32.0.1", false },
        PrivateCase { "public", "8.8.8.8", false },
        PrivateCase { "name_starting_with_ten", "10.printers.example.test", false },
        PrivateCase { "five_parts", "10.0.0.1.5", false },
        PrivateCase { "part_above_255", "10.0.0.256", false },
        PrivateCase { "ipv6_loopback", "::1", false }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
