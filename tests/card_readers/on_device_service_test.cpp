// The till's own card reader: the payment attempt that never charges twice, the failures and
// their staff texts, the redacted reports, and this machine's client that never connects.
#include "server/dto/requests/create_payment_intent_request.h"
#include "server/stripe_service.h"
#include "services/native_payment.h"
#include "services/stripe_terminal_service.h"
#include "shared/controllers/stripe_reader_controller.h"

#include "platform/crash_report_recorder.h"
#include "platform/stripe_terminal_client.h"

#include "await.h"
#include "hand_timers.h"
#include "http_fixture.h"
#include "loopback_tls.h"
#include "row_name.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FakeResponse;
using Step = platform::ScriptedStripeTerminalClient::Step;

// The id and client secret match openIntent(), so the intent the server creates is one the
// scripted client already knows and can retrieve.
const QByteArray kIntentCreated = R"({"payment_intent": {"object": "payment_intent",
    "id": "pi_9", "client_secret": "pi_9_secret_Xy12"}})";

// An intent nobody has paid yet. The amount is in minor units, so 1250 is the 12.5 that
// intentBody() asks for.
platform::TerminalPaymentIntent openIntent()
{
    platform::TerminalPaymentIntent intent;
    intent.id = QStringLiteral("pi_9");
    intent.status = QStringLiteral("requires_payment_method");
    intent.amount = 1250;
    intent.currency = QStringLiteral("gbp");
    intent.clientSecret = QStringLiteral("pi_9_secret_Xy12");
    return intent;
}

// Runs the real terminal service against a local server, a scripted reader client, timers fired by
// hand and a recorder for crash reports. The constructor scripts a payment that succeeds, and each
// test changes only the part it is about. All calls to pay() in a test share one attempt, so a
// second call carries on the same payment instead of starting another.
class OnDeviceService : public http_test::HttpFixture
{
protected:
    OnDeviceService()
    {
        platform::CrashReportClient::install(&recorder);
        server.on("POST", "/api/v3/stripe/payment_intent", FakeResponse::json(kIntentCreated));
        server.on("POST", "/api/v3/stripe/connection_tokens",
            FakeResponse::json(R"({"data": {"attributes": {"secret": "tok_1"}}})"));
        // With a reader connected beforehand, the recorded calls go from initialise straight to
        // retrieve.
        client->connectReader({ QStringLiteral("WP3-1"), QStringLiteral("Front"), std::nullopt });
        client->knowIntent(openIntent());
        // The events come from this service's own stream, so a test that replaces service has to
        // listen again or told stays empty.
        lifecycle = service->paymentLifecycle().listen(
            [this](const PaymentLifecycleEvent &e) { told << e; });
    }
    // The destructor body runs before the members are destroyed, so the installed client is taken
    // away while recorder still exists; otherwise a later report could reach a dead object.
    ~OnDeviceService() override { platform::CrashReportClient::install(nullptr); }

    static CreatePaymentIntentRequest intentBody()
    {
        CreatePaymentIntentRequest request;
        request.withTerminalPayment()
            .withOrderId(QStringLiteral("101"))
            .withStoreId(QStringLiteral("s-1"))
            .withAmount(12.5);
        return request;
    }

    // Runs the payment; its answer, or the failure it ended with.
    std::optional<ConfirmedNativePayment> pay(std::exception_ptr *failure = nullptr)
    {
        try {
            return testing_support::awaitTask(
                service->payByTerminal(intentBody(), NativePaymentContext {}, attempt));
        } catch (...) {
            if (failure) {
                *failure = std::current_exception();
            }
        }
        return std::nullopt;
    }

    struct Outcome
    {
        std::optional<ConfirmedNativePayment> paid;
        std::exception_ptr failure;
        bool done = false;
    };
    // Runs the payment into `outcome`, which must outlive it.
    QCoro::Task<void> payInto(Outcome &outcome)
    {
        try {
            outcome.paid
                = co_await service->payByTerminal(intentBody(), NativePaymentContext {}, attempt);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        // Reached after success and failure alike, because the catch keeps the exception in the
        // outcome. It is set last, so a test that sees done can read the other two fields.
        outcome.done = true;
    }

    QList<PaymentLifecyclePhase> phases() const
    {
        QList<PaymentLifecyclePhase> out;
        for (const PaymentLifecycleEvent &e : told) {
            out << e.phase;
        }
        return out;
    }

    platform::RecordingCrashReportClient recorder;
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    std::shared_ptr<platform::ScriptedStripeTerminalClient> client
        = std::make_shared<platform::ScriptedStripeTerminalClient>();
    std::shared_ptr<StripeReaderController> reader = std::make_shared<StripeReaderController>();
    bool loggingOn = true;
    // Reads client and timers while the fixture is being built, so those members must stay
    // declared above it. The switch and the reader controller are passed as functions that look at
    // the fixture when called, so a test can change loggingOn after the service exists. Those
    // functions hold a bare this and are valid only as long as the fixture.
    std::shared_ptr<StripeTerminalService> service = [this] {
        StripeTerminalOptions options;
        options.client = client;
        options.timers = timers;
        options.loggingEnabled = [this] { return loggingOn; };
        options.readerController = [this] { return reader; };
        return std::make_shared<StripeTerminalService>(
            sharedHttp(), std::make_shared<StripeService>(sharedHttp()), options);
    }();
    std::shared_ptr<NativePaymentAttempt> attempt = std::make_shared<NativePaymentAttempt>();
    QList<PaymentLifecycleEvent> told;
    // Declared after told and service, so it is destroyed before both: the listener it stands for
    // appends to told.
    PaymentLifecycleStream::Subscription lifecycle;
};

TEST_F(OnDeviceService, APaymentIsCreatedCollectedConfirmedAndAnsweredAgainWithoutTheReader)
{
    const std::optional<ConfirmedNativePayment> paid = pay();
    ASSERT_TRUE(paid.has_value());
    EXPECT_EQ(paid->paymentIntentId, QStringLiteral("pi_9"));
    EXPECT_EQ(paid->amountMinor, 1250);
    EXPECT_EQ(paid->currency, QStringLiteral("gbp"));
    // The order is part of the check: permission and initialise come before the intent is read,
    // and confirm comes only after collect.
    EXPECT_EQ(client->calls(),
        (QStringList { "permission", "initialise", "retrieve", "collect", "confirm" }));
    // Shows that the token handed to the reader client is the one the back office answered with.
    EXPECT_EQ(client->lastTokenSeen(), QStringLiteral("tok_1"));
    EXPECT_EQ(phases(),
        (QList<PaymentLifecyclePhase> { PaymentLifecyclePhase::awaitingTap,
            PaymentLifecyclePhase::processing, PaymentLifecyclePhase::approved }));
    EXPECT_EQ(told.last().paymentIntentId, QStringLiteral("pi_9"));
    // Lifecycle events carry the amount in major units, 12.5, while the confirmed payment above
    // carries minor units, 1250.
    EXPECT_EQ(told.last().amount, 12.5);

    // The attempt keeps its confirmed result. Paying again with it answers from there, with no
    // further reader call and no second intent on the server, so a repeated request does not
    // charge the card again.
    const qsizetype calls = client->calls().size();
    ASSERT_TRUE(pay().has_value());
    EXPECT_EQ(client->calls().size(), calls) << "a confirmed attempt never touches the reader";
    EXPECT_EQ(server.requestsTo("POST", "/api/v3/stripe/payment_intent").size(), 1);
}

TEST_F(OnDeviceService, AConfirmationThatTimesOutIsReadAgainNotCollectedAgain)
{
    // From confirm onwards the card may have been charged. A missing answer is therefore an
    // unknown result, not a decline, and must not lead to a second collection.
    client->onConfirm(Step::hold());
    // QCoro::connect ties its callback to this object. The callback is empty because payInto
    // stores the result itself, which lets the test go on while the payment runs.
    QObject guard;
    Outcome first;
    Outcome second;
    QCoro::connect(payInto(first), &guard, [] {});
    // The time-out must not be fired before confirm is under way, or the test would cover a step
    // at which the card cannot yet have been charged.
    testing_support::waitUntil([&] { return client->calls().contains("confirm"); }, 5s);
    // A second caller joins the running attempt.
    QCoro::connect(payInto(second), &guard, [] {});
    ASSERT_TRUE(timers->fire(30s));
    // Both tasks write to locals of this test, so both have to be done before it goes on.
    testing_support::waitUntil([&] { return first.done && second.done; }, 5s);
    ASSERT_TRUE(first.failure);
    ASSERT_TRUE(second.failure);
    EXPECT_EQ(client->calls().count("confirm"), 1) << "the second caller ran nothing of its own";
    EXPECT_EQ(native_payment::staffText(second.failure),
        QStringLiteral("The card payment needs checking. Keep this screen open and check the same "
                       "payment before taking another payment."));
    // The mark stays on the attempt after the failure, and the next pay() with that attempt reads
    // the intent instead of collecting a card.
    EXPECT_TRUE(attempt->confirmationStarted());
    EXPECT_EQ(phases().count(PaymentLifecyclePhase::declined), 0) << "nothing said after confirm";

    // The same pi_9, now succeeded with 1250 received, is what a read finds when the charge went
    // through but its answer was lost. The next pay() has to settle on it, so collect and confirm
    // stay at one call each and retrieve is the last call.
    platform::TerminalPaymentIntent charged = openIntent();
    charged.status = QStringLiteral("succeeded");
    charged.amountReceived = 1250;
    client->knowIntent(charged);
    ASSERT_TRUE(pay().has_value());
    EXPECT_EQ(client->calls().count("collect"), 1);
    EXPECT_EQ(client->calls().count("confirm"), 1);
    EXPECT_EQ(client->calls().last(), QStringLiteral("retrieve"));
    EXPECT_EQ(server.requestsTo("POST", "/api/v3/stripe/payment_intent").size(), 1);
    // The confirm step was scripted to hold and is let go only here, while the client and the
    // service still exist.
    client->release();
}

// Intents that did not surely take a positive amount are not confirmed.
struct IntentCase
{
    const char *name;
    const char *status;
    qint64 amount;
    // Unset means the intent does not say what was received, and then amount is used. A received 0
    // is a known nothing and is refused.
    std::optional<qint64> received;
    const char *id;
    bool confirmed;
};

class IntentOutcome : public testing::TestWithParam<IntentCase>
{
};

TEST_P(IntentOutcome, IsConfirmedOnlyWhenSucceededWholeAndNamed)
{
    platform::TerminalPaymentIntent intent;
    intent.status = QString::fromUtf8(GetParam().status);
    intent.amount = GetParam().amount;
    intent.amountReceived = GetParam().received;
    intent.id = QString::fromUtf8(GetParam().id);
    intent.currency = QStringLiteral("gbp");
    if (GetParam().confirmed) {
        // In the first row 1500 was asked for and 1250 received, so 1250 is confirmed: what was
        // taken counts, not what was requested.
        EXPECT_EQ(ConfirmedNativePayment::fromIntent(intent).amountMinor,
            GetParam().received.value_or(GetParam().amount));
    } else {
        // A doubtful intent is thrown as unresolved rather than returned with a zero amount, so a
        // caller cannot mistake it for a finished payment.
        EXPECT_THROW(ConfirmedNativePayment::fromIntent(intent), NativePaymentUnresolved);
    }
}

// Every refused row breaks a single condition. In Stripe's terms requires_capture means authorised
// but not yet captured, so that row is refused even though it has an id and a positive amount.
INSTANTIATE_TEST_SUITE_P(Table, IntentOutcome,
    testing::Values(IntentCase { "ReceivedWins", "succeeded", 1500, 1250, "pi_1", true },
        IntentCase { "AmountWithoutReceived", "succeeded", 1250, std::nullopt, "pi_1", true },
        IntentCase { "NothingReceived", "succeeded", 1250, 0, "pi_1", false },
        IntentCase { "NegativeReceived", "succeeded", 1250, -1250, "pi_1", false },
        IntentCase { "NoId", "succeeded", 1250, 1250, "", false },
        IntentCase { "NotSucceeded", "requires_capture", 1250, 1250, "pi_1", false }),
    testing_support::rowName);

TEST_F(OnDeviceService, ACollectionStoppedOnTheReaderIsDeclinedAndNothingIsPending)
{
    // The collection ends before confirm is called, so no charge can have been made and staff may
    // be told to retry.
    client->onCollect(Step::to("canceled"));
    std::exception_ptr failure;
    EXPECT_FALSE(pay(&failure).has_value());
    const QString stopped = QStringLiteral(
        "Card collection stopped before confirmation. Check the reader, then retry or close this "
        "screen.");
    EXPECT_EQ(native_payment::staffText(failure), stopped);
    // This is what sets the case apart from a confirmation that timed out: nothing is pending, so
    // a declined event is sent, with the same words staff see.
    EXPECT_FALSE(attempt->confirmationStarted());
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last().phase, PaymentLifecyclePhase::declined);
    EXPECT_EQ(told.last().declineMessage, stopped);
    EXPECT_FALSE(client->calls().contains("confirm"));
}

TEST_F(OnDeviceService, AReaderUpdatingFirmwareFailsBeforeTheReaderIsTouched)
{
    // The fraction 0.424 is 42.4 percent, which the report gives as the whole number 42%.
    reader->setUpdate(true, 0.424);
    std::exception_ptr failure;
    EXPECT_FALSE(pay(&failure).has_value());
    // Staff get the general text; the update and its progress appear only in the crash report
    // checked below.
    EXPECT_EQ(native_payment::staffText(failure),
        QStringLiteral("Card payment could not start. Check the reader, permissions and "
                       "connection, then retry or contact support."));
    EXPECT_FALSE(client->calls().contains("retrieve"));
    // The refusal comes before an intent is asked for, so no unpaid intent is left behind on the
    // server.
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/stripe/payment_intent").isEmpty());
    ASSERT_EQ(recorder.events().size(), 1);
    const platform::ReportEvent &report = recorder.events().first();
    ASSERT_EQ(report.exceptions.size(), 1);
    EXPECT_TRUE(report.exceptions.first().value.contains("(42% complete)"))
        << report.exceptions.first().value.toStdString();
    EXPECT_TRUE(report.exceptions.first().type.startsWith("Native card payment: "));
}

// The reader client is set up with a connection token from the back office. A TLS handshake the
// till refuses is reported as the token fetch's failure, under the terminal's logging switch;
// other failures of the fetch are not reported there. Every one of them fails the payment.
struct TokenFailureCase
{
    const char *name;
    bool refusedHandshake; // else the back office answers 500
    bool logging;
    int tokenReports;
};

void PrintTo(const TokenFailureCase &row, std::ostream *out)
{
    *out << row.name;
}

class TokenFailure : public OnDeviceService, public testing::WithParamInterface<TokenFailureCase>
{
protected:
    // Picks out the token fetch's reports by their location hint, because the payment that fails
    // as a result may be reported as well and must not be counted here.
    QList<platform::ReportEvent> tokenReports() const
    {
        QList<platform::ReportEvent> found;
        for (const platform::ReportEvent &e : recorder.events()) {
            if (e.hint.value(QStringLiteral("location")).toString() == "payByTerminal.fetchToken") {
                found << e;
            }
        }
        return found;
    }
};

TEST_P(TokenFailure, FailsThePaymentAndIsReportedOnlyForARefusedHandshake)
{
    const TokenFailureCase &row = GetParam();
    loggingOn = row.logging;
    // The test root is not trusted by a client with the default trust: the handshake fails.
    testing_support::FakeBackOffice tlsServer(testing_support::loopbackTlsIdentity());
    tlsServer.on("POST", "/api/v3/stripe/connection_tokens",
        FakeResponse::json(R"({"data": {"attributes": {"secret": "tok_1"}}})"));
    const auto tlsClient = std::make_shared<HttpClient>();
    const auto tlsHttp
        = std::make_shared<HttpService>(tlsClient, tlsServer.baseUrl().toString(), nullptr);
    if (row.refusedHandshake) {
        StripeTerminalOptions options;
        options.client = client;
        options.timers = timers;
        options.loggingEnabled = [this] { return loggingOn; };
        options.readerController = [this] { return reader; };
        service = std::make_shared<StripeTerminalService>(
            tlsHttp, std::make_shared<StripeService>(tlsHttp), options);
        // The service was just replaced, so the listener from the constructor no longer hears the
        // payments of this test.
        lifecycle = service->paymentLifecycle().listen(
            [this](const PaymentLifecycleEvent &e) { told << e; });
    } else {
        // Takes the place of the token answer the constructor scripted for the same path, so the
        // fetch reaches the server and fails there.
        server.on("POST", "/api/v3/stripe/connection_tokens",
            FakeResponse::json(R"({"error": "down"})", 500));
    }

    std::exception_ptr failure;
    EXPECT_FALSE(pay(&failure).has_value());
    ASSERT_TRUE(failure);
    // An exception_ptr shows its type only when rethrown. Both causes have to arrive as the same
    // failure type with the same staff text.
    EXPECT_THROW(std::rethrow_exception(failure), NativePaymentFailure);
    EXPECT_EQ(native_payment::staffText(failure),
        QStringLiteral("Card payment could not start. Check the reader, permissions and "
                       "connection, then retry or contact support."));
    EXPECT_FALSE(client->isInitialised());
    EXPECT_FALSE(client->calls().contains("retrieve"));
    // Holds for every row: the handshake rows stop before a request is sent, and the server error
    // row uses the fixture's plain server instead.
    EXPECT_TRUE(tlsServer.requestsTo("POST", "/api/v3/stripe/connection_tokens").isEmpty())
        << "no request got past the handshake";
    // There is no awaitingTap before it, because the payment failed before a card was asked for.
    EXPECT_EQ(phases(), QList<PaymentLifecyclePhase> { PaymentLifecyclePhase::declined });
    const QList<platform::ReportEvent> reports = tokenReports();
    ASSERT_EQ(reports.size(), row.tokenReports);
    if (!reports.isEmpty()) {
        // The client's own words, not the staff text of a lost connection.
        ASSERT_EQ(reports.first().exceptions.size(), 1);
        EXPECT_TRUE(reports.first().exceptions.first().value.contains(
            QStringLiteral("handshake"), Qt::CaseInsensitive))
            << reports.first().exceptions.first().value.toStdString();
    }
    // The switch covers more than the token fetch: with logging off, the failed payment leaves no
    // report of any kind.
    if (!row.logging) {
        EXPECT_TRUE(recorder.events().isEmpty());
    }
    // The TLS server and its client are locals, so the test waits until no request is in flight
    // before they are destroyed.
    testing_support::waitUntil([&] { return tlsClient->inFlightCount() == 0; }, 5s);
}

// Only a refused handshake with logging on gives a token report. Turning logging off, or having
// the server answer 500, brings the count to 0.
INSTANTIATE_TEST_SUITE_P(Token, TokenFailure,
    testing::Values(TokenFailureCase { "HandshakeWithLogging", true, true, 1 },
        TokenFailureCase { "HandshakeWithoutLogging", true, false, 0 },
        TokenFailureCase { "ServerErrorWithLogging", false, true, 0 }),
    testing_support::rowName);

TEST_F(OnDeviceService, ThisMachinesClientFindsNoReaderAndSaysSo)
{
    // The client option is left unset, so the service works with the platform's own client instead
    // of the scripted one.
    StripeTerminalOptions options;
    options.timers = timers;
    options.readerController = [this] { return reader; };
    service = std::make_shared<StripeTerminalService>(
        sharedHttp(), std::make_shared<StripeService>(sharedHttp()), options);
    lifecycle
        = service->paymentLifecycle().listen([this](const PaymentLifecycleEvent &e) { told << e; });
    QStringList toasts;
    NativePaymentContext context;
    context.shown = [] { return true; };
    // Holds toasts by reference, which works because the payment is awaited to its end before the
    // list goes out of scope.
    context.toast = [&toasts](QString text) { toasts << text; };
    std::exception_ptr failure;
    try {
        testing_support::awaitTask(service->payByTerminal(intentBody(), context, attempt));
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(native_payment::staffText(failure), NoOnDeviceReaderFailure::kText);
    // The missing reader has its own text but can still be caught as a NativePaymentFailure, so
    // callers that handle that type cover this case too.
    EXPECT_THROW(std::rethrow_exception(failure), NativePaymentFailure);
    EXPECT_TRUE(toasts.contains(QStringLiteral("Connecting to Tap to Pay or card reader...")));
    EXPECT_EQ(toasts.last(), NoOnDeviceReaderFailure::kText);
    EXPECT_FALSE(reader->connected());
    // The reader is looked for before an intent is created, so a till without one leaves nothing
    // unpaid on the server.
    EXPECT_TRUE(server.requestsTo("POST", "/api/v3/stripe/payment_intent").isEmpty());
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last().phase, PaymentLifecyclePhase::declined);
}

// Secrets never reach a report: each kind is masked where it stands, the rest left alone.
struct RedactionCase
{
    const char *name;
    const char *text;
    const char *redacted;
};

class Redaction : public testing::TestWithParam<RedactionCase>
{
};

TEST_P(Redaction, MasksOnlyTheSecrets)
{
    EXPECT_EQ(native_payment::redactDiagnostic(QString::fromUtf8(GetParam().text)),
        QString::fromUtf8(GetParam().redacted));
}

// A client secret is masked whole, with the pi_3Abc in front of it, while a bare id such as pi_1
// is no secret and stays readable. A bearer token runs up to the comma or semicolon: in "bearer
// eyJ.a-b, retry" the dot and dash belong to the token and ", retry" is kept. The word itself
// comes out as "Bearer" however it was written.
INSTANTIATE_TEST_SUITE_P(Table, Redaction,
    testing::Values(
        RedactionCase { "AllThree",
            "intent pi_3Abc_secret_Zz9 failed; key sk_live_51Hq, auth: bearer eyJ.a-b, retry",
            "intent [REDACTED_CLIENT_SECRET] failed; key [REDACTED_KEY], auth: Bearer "
            "[REDACTED], retry" },
        RedactionCase {
            "RestrictedTestKey", "rk_test_9x and pi_1 stay", "[REDACTED_KEY] and pi_1 stay" },
        RedactionCase { "BearerUpToSemicolon", "Authorization: Bearer abc;next",
            "Authorization: Bearer [REDACTED];next" },
        RedactionCase { "Nothing", "No reader found.", "No reader found." }),
    testing_support::rowName);

} // namespace
