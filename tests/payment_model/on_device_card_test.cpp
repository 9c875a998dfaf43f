// The payment model's card payment on the till's own reader (a scripted reader client): the
// charge is recorded against the order, a record that failed is checked again without a second
// charge and never posted twice, and a charge that cannot be recorded is closed only by a manager
// and reported.
#include "services/native_payment.h"

#include "on_device_fixture.h"
#include "row_name.h"

namespace payment_test {
namespace {

using Step = platform::ScriptedStripeTerminalClient::Step;

// Fills in the terminal services that the base fixture copies into the payment model when a
// payment is opened. The lambdas capture the fixture and read its members when they are called, so
// a test can still swap the service or the store's readers in its own body.
class OnDeviceCard : public on_device_fixture::OnDeviceFixture
{
protected:
    OnDeviceCard()
    {
        terminal.service = [this] { return service; };
        terminal.storeId = [] { return std::optional<QString>(QStringLiteral("s-1")); };
        terminal.storeReaderNames
            = [this]() -> QCoro::Task<QStringList> { co_return QStringList(storeReaders); };
        terminal.notice = [this](QString title, QString text) -> QCoro::Task<void> {
            // Title and text are joined into one string, so a test can compare the whole notice at
            // once.
            notices << title + QStringLiteral(": ") + text;
            co_return;
        };
    }

    // The total stays 12.5 whatever due is passed, and method id 3 is what the record must carry.
    // The fixture owns the state behind the returned reference, so the reference is good only
    // until that state is reset or another payment is opened.
    PaymentState &openStripe(double due = 12.5)
    {
        return open(order(12.5, due), method(3, "Stripe", "stripe"));
    }

    QStringList storeReaders;
    QStringList notices;
};

// One call runs the whole path: the intent is requested, the card is charged, the charge is
// recorded and the payment completes. The same £12.50 travels as 12.5 in both requests and as 1250
// pence in the completion.
TEST_F(OnDeviceCard, AConfirmedChargeIsRecordedWithItsIntentAndCompletes)
{
    PaymentState &s = openStripe();
    awaitTask(s.nativePayment(false));

    ASSERT_EQ(server.requestsTo("POST", on_device_fixture::kIntentPath).size(), 1);
    // Compared byte for byte, so key order and number format count as well. The order_id sent is
    // the order's string id 101, not its number 12.
    EXPECT_EQ(server.requestsTo("POST", on_device_fixture::kIntentPath).first().body,
        QByteArray(R"({"payment_intent":{"terminal_payment":true,"order_id":"101",)"
                   R"("store_id":"s-1","amount":12.5}})"));
    ASSERT_EQ(posts(), 1);
    EXPECT_EQ(lastPayment().value("amount").toDouble(), 12.5);
    EXPECT_EQ(lastPayment().value("payment_method_id").toInt(), 3);
    EXPECT_EQ(lastPayment().value("remote_charge_id").toString(), QStringLiteral("pi_9"));
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions.front().totalPence, 1250);
    EXPECT_EQ(completions.front().tenderedPence, 1250);
    EXPECT_TRUE(completions.front().viaCardReader);
    EXPECT_FALSE(s.nativePaymentPending());
}

TEST_F(OnDeviceCard, AChargeBelowTheBalanceLeavesTheRestToTake)
{
    // Takes the place of the fixture's 1250 intent: 500 minor units are £5.00 of the £12.50 due,
    // which leaves 7.50. The upper-case code must be accepted like "gbp", or nothing would be
    // recorded.
    knowIntent(500, "GBP");
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 7.5)));
    PaymentState &s = openStripe();
    awaitTask(s.nativePayment(false));
    EXPECT_EQ(s.statusText(), QStringLiteral("Payment recorded. Remaining balance: 7.50"));
    EXPECT_EQ(s.statusColour(), StatusColour::blue);
    EXPECT_FALSE(s.statusBusy());
    EXPECT_EQ(controller.amountCents(), 750);
    // The amount recorded comes from the charged intent, 500 / 100 = 5.0, not from the 12.5 that
    // was due when the payment was opened.
    EXPECT_EQ(lastPayment().value("amount").toDouble(), 5.0);
    EXPECT_TRUE(completions.empty());
}

// The record failed after the card was charged: staff see why, and "Check and finish payment"
// reads the order first, posting only when the server does not have the payment yet. The reader
// is never asked for the card again.
struct RecheckCase
{
    const char *name;
    bool serverHasIt;
    // Counts the failed first POST too: 1 means the check posted nothing more, 2 means it posted
    // the record once again.
    int postsAtTheEnd;
};

class RecheckAfterAFailedRecord : public OnDeviceCard,
                                  public testing::WithParamInterface<RecheckCase>
{
};

TEST_P(RecheckAfterAFailedRecord, FinishesWithoutChargingOrPostingTwice)
{
    // A queued answer serves one request. The next POST gets the fixture's standing answer, the
    // paid order, so a second attempt at the record can succeed.
    server.enqueue("POST", kPayments, FakeResponse::json(R"({"error":"Gateway down"})", 500));
    PaymentState &s = openStripe();
    awaitTask(s.nativePayment(false));
    EXPECT_TRUE(s.statusText().startsWith(
        on_device_fixture::kNeedsChecking + QStringLiteral("\n\nThe server said: ")))
        << s.statusText().toStdString();
    EXPECT_EQ(s.statusColour(), StatusColour::red);
    EXPECT_FALSE(s.statusBusy());
    // Asserted, not just expected: the lines below dereference the attempt and its confirmed
    // charge, so the test has to stop here if either is absent.
    ASSERT_TRUE(s.nativePaymentPending());
    ASSERT_TRUE(s.nativeAttempt()->confirmed().has_value());
    EXPECT_EQ(s.nativeAttempt()->confirmed()->paymentIntentId.toStdString(), "pi_9");
    EXPECT_EQ(s.nativeAttempt()->confirmed()->amountMinor, 1250);
    EXPECT_EQ(s.nativeAttempt()->confirmed()->currency.toStdString(), "gbp");
    EXPECT_TRUE(completions.empty());

    if (GetParam().serverHasIt) {
        // Without this the GET keeps the fixture's answer, an order with 12.5 still due and no
        // payment listed, and the check has to post the record again.
        server.on("GET", kOrder, FakeResponse::json(on_device_fixture::kPaidWithIntent));
    }
    // The same call as the first one. Because an attempt is still pending, it checks that attempt
    // instead of starting a new charge.
    awaitTask(s.nativePayment(false));
    ASSERT_EQ(completions.size(), 1u) << s.statusText().toStdString();
    EXPECT_EQ(posts(), GetParam().postsAtTheEnd);
    // Totals over both calls: one collection and one intent show that the second call went neither
    // to the reader for a card nor to the back office for a new intent.
    EXPECT_EQ(client->calls().count("collect"), 1);
    EXPECT_EQ(server.requestsTo("POST", on_device_fixture::kIntentPath).size(), 1);
    EXPECT_FALSE(s.nativePaymentPending());
}

INSTANTIATE_TEST_SUITE_P(Table, RecheckAfterAFailedRecord,
    testing::Values(
        RecheckCase { "ServerHasIt", true, 1 }, RecheckCase { "ServerLacksIt", false, 2 }),
    testing_support::rowName);

// The amount matches the order, so the currency alone stops the record. The card has been charged
// all the same, which is why the attempt must stay pending and no POST may go out.
TEST_F(OnDeviceCard, AChargeInAnotherCurrencyIsNotRecorded)
{
    knowIntent(1250, "eur");
    PaymentState &s = openStripe();
    awaitTask(s.nativePayment(false));
    // The exact text, with no server reason after it, because no record was sent that the server
    // could have refused.
    EXPECT_EQ(s.statusText(), on_device_fixture::kNeedsChecking);
    EXPECT_EQ(posts(), 0);
    EXPECT_TRUE(s.nativePaymentPending());
}

// No reader on the till: staff are pointed at the store's own readers when it has some.
struct NoReaderCase
{
    const char *name;
    QStringList storeReaders;
    // UTF-8 bytes, since some rows hold a dash outside ASCII; the test decodes them with fromUtf8
    // before comparing.
    const char *text;
};

class NoReaderOnTheTill : public OnDeviceCard, public testing::WithParamInterface<NoReaderCase>
{
};

TEST_P(NoReaderOnTheTill, SaysWhatTheStoreHas)
{
    // A new client on which connectReader is never called, so the till has no reader. The service
    // keeps the client it was given in its options, so it has to be rebuilt as well; replacing the
    // client alone would leave the old reader in use.
    client = std::make_shared<platform::ScriptedStripeTerminalClient>();
    StripeTerminalOptions options;
    options.client = client;
    options.timers = timers;
    service = std::make_shared<StripeTerminalService>(
        sharedHttp(), std::make_shared<StripeService>(sharedHttp()), options);
    storeReaders = GetParam().storeReaders;
    PaymentState &s = openStripe();
    awaitTask(s.nativePayment(false));
    EXPECT_EQ(s.statusText(), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(s.statusColour(), StatusColour::red);
    EXPECT_FALSE(s.nativePaymentPending()) << "nothing was charged: the next Confirm starts afresh";
    // The missing reader is noticed before an intent is requested, so the back office holds no
    // unused intent.
    EXPECT_TRUE(server.requestsTo("POST", on_device_fixture::kIntentPath).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, NoReaderOnTheTill,
    testing::Values(
        NoReaderCase { "OneStoreReader", { "Front" },
            "No on-device card reader found. This store has a card reader available (Front) "
            "\u2014 select one in Settings > Peripherals > Card Reader." },
        NoReaderCase { "TwoStoreReaders", { "Front", "Back" },
            "No on-device card reader found. This store has 2 card readers available \u2014 "
            "select one in Settings > Peripherals > Card Reader." },
        NoReaderCase { "NoStoreReaders", {},
            "No card reader found on this till. Check the reader is powered and paired, or pick "
            "a different reader in Settings > Peripherals > Card Reader." }),
    testing_support::rowName);

TEST_F(OnDeviceCard, AnUnrecordedChargeIsClosedByAManagerAndReportedAlways)
{
    loggingOn = false;
    // A standing answer, unlike a queued one: the record fails however often it is tried, so the
    // charge stays unrecorded until a manager closes it.
    server.on("POST", kPayments, FakeResponse::json(R"({"error":"Gateway down"})", 500));
    PaymentState &s = openStripe();
    awaitTask(s.nativePayment(false));
    ASSERT_TRUE(s.nativePaymentPending());

    // A refused manager check must change nothing: the screen stays open and the charge stays
    // pending, so it can still be checked or closed later.
    managerGrants = false;
    awaitTask(s.closeUnrecordedCharge());
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(s.nativePaymentPending());

    managerGrants = true;
    awaitTask(s.closeUnrecordedCharge());
    EXPECT_EQ(
        managerReasons.last(), QStringLiteral("close a card payment that could not be recorded"));
    // Still a single notice after two close attempts, so the refused one told staff nothing.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first(),
        QStringLiteral("Card payment not recorded: A card payment of \u00a312.50 (Stripe ref pi_9) "
                       "was not recorded against order #12. Record it or refund it in the Back "
                       "Office."));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(s.nativePaymentPending());
    const platform::ReportEvent *report = nullptr;
    for (const platform::ReportEvent &e : recorder.events()) {
        if (e.message == QStringLiteral("Native card payment closed without being recorded")) {
            report = &e;
        }
    }
    ASSERT_NE(report, nullptr) << "sent although logging is off";
    // The report carries the amount in minor units, 1250, where the notice to staff shows the same
    // charge as £12.50.
    const QVariantMap facts = report->contexts.value(QStringLiteral("unrecorded_card_payment"));
    EXPECT_EQ(facts.value("payment_intent_id").toString(), QStringLiteral("pi_9"));
    EXPECT_EQ(facts.value("amount_minor").toLongLong(), 1250);
    // Only the start is compared, because the server's reason follows it in the status text.
    EXPECT_TRUE(
        facts.value("last_status").toString().startsWith(on_device_fixture::kNeedsChecking));
    // A constant with no order or intent id in it, so reports from different orders share the same
    // fingerprint.
    EXPECT_EQ(report->fingerprint, QStringList { QStringLiteral("unrecorded-card-payment") });
}

} // namespace
} // namespace payment_test
