// A pinned IPP label printer whose certificate changed (a firmware update, a factory reset): it
// is refused with a text that says what to do, the new certificate waits for a manager, and once
// trusted the waiting label prints.
#include "transport_fixture.h"

#include "fake_ipp_printer.h"
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/printing/printer_exceptions.h"

#include "exception_match.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace certificate_change_test {

using testing_support::as;
using testing_support::awaitTask;

const QString kLabelPrinter = QStringLiteral("192.168.1.60");
// The address is written out in the text, so it has to change together with kLabelPrinter.
const QString kRefusal = QStringLiteral(
    "The printer at 192.168.1.60 presented a new certificate and was refused. If the printer was "
    "updated or reset, a manager can trust its new certificate in Settings \u203a Printers.");
const QString kCertificateNotice
    = QStringLiteral("A printer presented a new certificate. A manager can trust it in Settings "
                     "\u203a Printers, then reprint from Print history.");

// Uses the same function as the pin store, so expected values have the form in which pins are
// saved and compared.
QByteArray fingerprint(const FakeIppPrinter &printer)
{
    return PrinterCertificatePins::fingerprintOf(printer.certificate());
}

// The label printer's address leads to `replaced`, which serves another certificate than the
// one pinned for the address (`original`'s).
class CertificateChange : public TransportTest
{
protected:
    // The base class goes first because the steps after it use its configuration, routes and
    // preferences. At the end the address leads to one printer while the pin belongs to the other,
    // which is the state each test of this fixture starts from.
    void SetUp() override
    {
        TransportTest::SetUp();
        testing_support::registerTestTerminal(*config);
        // The presenter is set through a static function and captures this fixture, so it outlives
        // the test unless TearDown clears it.
        PrinterService::setPrintingToastPresenter(
            { [] { return true; }, [this](const QString &m) { toasts << m; } });
        serveFrom(replaced);
        pins().pin(kLabelPrinter, fingerprint(original));
    }
    void TearDown() override
    {
        // Cleared before the fixture goes away; a later toast would otherwise be written to a
        // destroyed list.
        PrinterService::setPrintingToastPresenter({});
        TransportTest::TearDown();
    }

    // The raw port is closed, so the printer can be reached only over IPP. A second call moves the
    // address to another printer, as if its certificate had changed back.
    void serveFrom(const FakeIppPrinter &printer)
    {
        routes.insert(kLabelPrinter, Route { closed.port(), printer.port() });
    }
    // Makes a new object over the shared preferences each time, so the tests read what was really
    // stored and not a copy held by the service.
    PrinterCertificatePins pins() const { return PrinterCertificatePins(prefs); }

    // One label recorded in print history for the label printer.
    PrintDeliveryRecord prepareLabel(const std::shared_ptr<PrinterService> &service)
    {
        PrintDeliveryRequest r;
        r.destination = QStringLiteral("label:P:0");
        r.document = QStringLiteral("Label");
        r.job = PrinterService::jobFor({});
        r.order = QStringLiteral("1042");
        r.printerName = QStringLiteral("Labels");
        r.scope = service->scopeFor({});
        r.target = kLabelPrinter;
        // Only records the delivery. Nothing is sent until the record goes to dispatchBatch or
        // retryPrintDelivery.
        return awaitTask(service->prepareDelivery("^XA^FDMargherita^FS^XZ", r));
    }

    FakeIppPrinter original { QStringLiteral("printer") };
    FakeIppPrinter replaced { QStringLiteral("other") };
    QStringList toasts;
};

TEST_F(CertificateChange, NewCertificateIsRefusedSayingWhatToDoAndWaitsForAManager)
{
    const auto service = makeService();

    std::exception_ptr failure;
    try {
        awaitTask(service->transports().sendRawToPrinter(kLabelPrinter, "^XA^XZ"));
    } catch (...) {
        failure = std::current_exception();
    }
    const auto refused = as<PrinterCertificateRefused>(failure);
    ASSERT_TRUE(refused.has_value()) << "not reported as an unreachable printer";
    EXPECT_EQ(refused->text(), kRefusal);
    // The kind marks the failure as one of TLS, which separates a refused certificate from a
    // printer that does not answer.
    EXPECT_EQ(refused->kind(), PrinterConnectionException::Kind::tls);

    // A label through print history: nothing reaches the printer, and the notice names the cure
    // rather than the paper.
    const PrintDeliveryRecord label = prepareLabel(service);
    EXPECT_FALSE(awaitTask(service->dispatchBatch({ label })));
    EXPECT_EQ(toasts, QStringList { kCertificateNotice });
    EXPECT_EQ(
        awaitTask(service->getPrintDeliveries()).first().status, PrintDeliveryStatus::notSent);
    // The refusal happens while the secure connection is being set up, so the printer never sees a
    // request and notSent is certain.
    EXPECT_TRUE(replaced.requests().isEmpty());
    // The pin stays as it was and the new fingerprint is stored beside it, so a changed
    // certificate never gains trust just by being presented.
    EXPECT_EQ(pins().pinned(kLabelPrinter), fingerprint(original));
    EXPECT_EQ(pins().offered(kLabelPrinter), fingerprint(replaced));
}

TEST_F(CertificateChange, OnceTrustedTheWaitingLabelPrintsAndNothingWaitsAnyMore)
{
    const auto service = makeService();
    const PrintDeliveryRecord label = prepareLabel(service);
    EXPECT_FALSE(awaitTask(service->dispatchBatch({ label })));

    ASSERT_TRUE(pins().trustOffered(kLabelPrinter, fingerprint(replaced)));
    // A second service does the retry, which shows that the approval is taken from the stored
    // preferences and not from the memory of the service that was refused.
    const PrintDeliveryRecord after = awaitTask(makeService()->retryPrintDelivery(label));

    EXPECT_EQ(after.status, PrintDeliveryStatus::dispatched);
    // Exactly one request proves that the refused attempt left nothing at the printer and that the
    // retry printed the label once.
    ASSERT_EQ(replaced.requests().size(), 1);
    EXPECT_TRUE(replaced.requests().first().contains("^FDMargherita^FS"));
    EXPECT_EQ(pins().pinned(kLabelPrinter), fingerprint(replaced));
    EXPECT_EQ(pins().offered(kLabelPrinter), std::nullopt);
}

TEST_F(CertificateChange, ThePinnedCertificateAgainClearsTheOneWaiting)
{
    const auto service = makeService();
    EXPECT_EQ(awaitTask(service->transports().dispatchIpp(kLabelPrinter, "^XA^XZ", "Label_1")),
        PrintDispatchOutcome::notSent);
    ASSERT_TRUE(pins().offered(kLabelPrinter).has_value());

    // The address leads back to the printer whose certificate is pinned. A successful connection
    // must drop the waiting fingerprint, or a manager could still be asked to trust a certificate
    // no longer in use.
    serveFrom(original);
    EXPECT_EQ(awaitTask(service->transports().dispatchIpp(kLabelPrinter, "^XA^XZ", "Label_2")),
        PrintDispatchOutcome::dispatched);
    EXPECT_EQ(pins().offered(kLabelPrinter), std::nullopt);
    EXPECT_EQ(pins().pinned(kLabelPrinter), fingerprint(original));
}

// Trusting replaces the pin only with the very certificate staff were shown.
struct TrustCase
{
    const char *name;
    const char *waiting; // the offered fingerprint stored, "" for none
    const char *shown; // what the manager approved
    // Makes the write of the new pin fail, to see that a failed save is not reported as trust.
    bool storeRefuses;
    bool trusted;
    const char *pinAfter;
};

void PrintTo(const TrustCase &row, std::ostream *out)
{
    *out << row.name;
}

class TrustingAnOfferedCertificate : public ::testing::TestWithParam<TrustCase>
{
};

TEST_P(TrustingAnOfferedCertificate, ReplacesThePinOnlyWithTheOneShown)
{
    const TrustCase &row = GetParam();
    const QString address = QStringLiteral("10.0.0.7");
    const auto store = std::make_shared<MemoryPreferencesStore>();
    PrinterCertificatePins pins(store);
    pins.pin(address, "aaaa");
    // Tests the first character: an empty literal starts with the terminating zero, so nothing is
    // offered for that row.
    if (*row.waiting) {
        pins.noteOffered(address, row.waiting);
    }
    if (row.storeRefuses) {
        // Set only after the pin and the offer were stored, because the same key is written by
        // pin(). From here on just the pin of this address cannot be saved.
        store->setFailWritesOf(QStringLiteral("printer_certificate:") + address);
    }

    EXPECT_EQ(pins.trustOffered(address, row.shown), row.trusted);
    EXPECT_EQ(pins.pinned(address), QByteArray(row.pinAfter));
    // The offer is gone only after it was trusted. With "cccc" waiting and "bbbb" approved it
    // stays, and it also stays when the store refuses the pin, so the manager can try again.
    EXPECT_EQ(pins.offered(address).has_value(), !row.trusted && *row.waiting);
}

// In the first row "BBBB" approves the waiting "bbbb": letter case is ignored and the pin is saved
// in lower case. In the second the printer has offered another certificate since the manager
// looked, so the approval no longer applies.
INSTANTIATE_TEST_SUITE_P(Pins, TrustingAnOfferedCertificate,
    ::testing::Values(TrustCase { "still_the_one_shown", "bbbb", "BBBB", false, true, "bbbb" },
        TrustCase { "another_offered_since", "cccc", "bbbb", false, false, "aaaa" },
        TrustCase { "nothing_waiting", "", "bbbb", false, false, "aaaa" },
        TrustCase { "store_refuses_the_pin", "bbbb", "bbbb", true, false, "aaaa" }),
    testing_support::rowName);

TEST(CertificateFingerprints, GroupedInFoursUpperCase)
{
    // 18 digits make four groups of four and a last group of two, with no space at the end.
    EXPECT_EQ(PrinterCertificatePins::grouped("0123456789abcdef01"),
        QStringLiteral("0123 4567 89AB CDEF 01"));
    FakeIppPrinter printer(QStringLiteral("printer"));
    QString grouped = PrinterCertificatePins::grouped(fingerprint(printer));
    // 64 hex digits form 16 groups, with 15 spaces between them. The size is checked first because
    // remove() below changes the string in place.
    EXPECT_EQ(grouped.size(), 64 + 15);
    EXPECT_EQ(
        grouped.remove(QLatin1Char(' ')).toLower(), QString::fromLatin1(fingerprint(printer)));
}

} // namespace certificate_change_test
