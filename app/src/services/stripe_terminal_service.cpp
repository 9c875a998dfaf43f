/*
 * Takes a card payment on the till's own reader. payByTerminal gives the attempt a body that
 * checks permission, sets up the client, connects a reader and then charges through
 * chargeOnReader. That method creates the intent, retrieves it, collects the card and confirms,
 * each reader step racing a timer. The resume step set just before confirmation divides the
 * failures: earlier ones end as NativePaymentFailure with a text for staff, later ones as
 * NativePaymentUnresolved, since the card may have been charged. Lifecycle events are sent along
 * the way.
 */
#include "services/stripe_terminal_service.h"

#include "server/app_http_exception.h"
#include "server/dto/payment_intent.h"
#include "server/dto/requests/create_payment_intent_request.h"
#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/json/server_document.h"
#include "server/stripe_service.h"
#include "shared/controllers/stripe_reader_controller.h"
#include "utils/completion_signal.h"
#include "utils/logging.h"
#include "utils/timers.h"

#include "platform/stripe_terminal_client.h"

#include <QCoroSignal>

#include <cmath>
#include <stdexcept>

namespace {

const QString kTerminalCollectionStopped = QStringLiteral(
    "Card collection stopped before confirmation. Check the reader, then retry or close this "
    "screen.");

// A reader step that must answer within its limit; the step's own answer after the limit is
// dropped.
template<class T> struct NativeRace
{
    // Finished once, by whichever of the step and the timer comes first. The other one sees
    // finished() and leaves the outcome alone.
    CompletionSignal done;
    // Exactly one of value, error and timedOut is set by the time `done` finishes.
    std::optional<T> value;
    std::exception_ptr error;
    bool timedOut = false;
};

// Shares ownership of the race because it can outlive the waiter: after a timeout withNativeLimit
// has returned while the step is still running in here.
template<class T>
QCoro::Task<void> runNativeRace(std::shared_ptr<NativeRace<T>> race, QCoro::Task<T> step)
{
    try {
        T value = co_await std::move(step);
        if (!race->done.finished()) {
            // The outcome is stored before finish(), which may resume the waiter at once, and the
            // waiter reads the outcome straight away.
            race->value = std::move(value);
            race->done.finish();
        }
    } catch (...) {
        if (!race->done.finished()) {
            race->error = std::current_exception();
            race->done.finish();
        }
    }
}

template<class T>
QCoro::Task<T> withNativeLimit(std::shared_ptr<Timers> timers, std::chrono::milliseconds limit,
    QString timeoutText, QCoro::Task<T> step)
{
    auto race = std::make_shared<NativeRace<T>>();
    // Deliberately not awaited. A QCoro task starts at once and goes on when its task object is
    // dropped, so the step runs alongside the timer set next.
    runNativeRace(race, std::move(step));
    const Timers::Handle timer = timers->after(limit, [race] {
        if (!race->done.finished()) {
            race->timedOut = true;
            race->done.finish();
        }
    });
    // A step that answered without suspending has already finished the signal. Awaiting it then
    // would wait for an emission that has passed, and the timer would not help, as it does nothing
    // once `done` is finished.
    if (!race->done.finished()) {
        co_await qCoro(&race->done, &CompletionSignal::done);
    }
    if (race->timedOut) {
        throw NativePaymentTimeout(timeoutText);
    }
    if (race->error) {
        std::rethrow_exception(race->error);
    }
    // With neither a timeout nor an error the step has won, so the value is set.
    co_return std::move(*race->value);
}

void nativeToast(const NativePaymentContext &context, const QString &text)
{
    if (context.toast) {
        context.toast(text);
    }
}

// A context without a `shown` callback counts as shown, so its messages are not held back.
bool nativeShown(const NativePaymentContext &context)
{
    return !context.shown || context.shown();
}

// The HTTP client's failure when the TLS handshake failed (the transport hands it on inside its
// connection failure), else none.
std::exception_ptr tlsHandshakeFailureIn(const std::exception_ptr &error)
{
    // An exception_ptr can only be examined by rethrowing it. A NetworkException gives a new
    // pointer to the transport error inside it, a bare HttpClientError is handed back as it came,
    // and other types fall through to null.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &e) {
        if (e.transportError() && e.transportError()->isTlsHandshakeFailure()) {
            return std::make_exception_ptr(*e.transportError());
        }
    } catch (const HttpClientError &e) {
        if (e.isTlsHandshakeFailure()) {
            return error;
        }
    } catch (...) { }
    return nullptr;
}

} // namespace

StripeTerminalService::StripeTerminalService(std::shared_ptr<HttpService> http,
    std::shared_ptr<StripeService> stripe, StripeTerminalOptions options)
    : m_http(std::move(http))
    , m_stripe(std::move(stripe))
    , m_options(std::move(options))
{
    // The payment code uses the client and the timers without a null check, so an empty pointer
    // has to be replaced here.
    if (!m_options.client) {
        m_options.client = platform::StripeTerminalClient::platformClient();
    }
    if (!m_options.timers) {
        m_options.timers = Timers::eventLoop();
    }
}

StripeTerminalService::~StripeTerminalService() = default;

// Asked anew on each call, so a changed setting counts even in the middle of a payment. Without
// the callback, logging is off.
bool StripeTerminalService::loggingOn() const
{
    return m_options.loggingEnabled && m_options.loggingEnabled();
}

// Null when no getter was given or the getter has none, so callers test the result before using
// it.
std::shared_ptr<StripeReaderController> StripeTerminalService::controller() const
{
    return m_options.readerController ? m_options.readerController() : nullptr;
}

void StripeTerminalService::emitLifecycle(PaymentLifecyclePhase phase, std::optional<double> amount,
    std::optional<QString> paymentIntentId, std::optional<QString> declineMessage)
{
    PaymentLifecycleEvent event;
    event.phase = phase;
    event.amount = amount;
    event.paymentIntentId = std::move(paymentIntentId);
    event.declineMessage = std::move(declineMessage);
    m_lifecycle.add(event);
}

QCoro::Task<QString> StripeTerminalService::fetchConnectionToken()
{
    try {
        const ServerDocument document
            = std::move(co_await m_http->post(ApiPath("stripe/connection_tokens"), Json::object()))
                  .document();
        const JsonValue secret = document.data()["attributes"]["secret"];
        // An absent or non-text secret fails here as a type error instead of being passed to the
        // client as a token.
        if (!secret.isText()) {
            throw JsonTypeError(
                QStringLiteral("Connection token answer: \"secret\" must be a text"));
        }
        co_return secret.text();
    } catch (...) {
        // A refused certificate points at the till's trust store or something in the way, not
        // at the server: worth a report. Every failure still reaches the reader client.
        const std::exception_ptr handshake = tlsHandshakeFailureIn(std::current_exception());
        if (handshake && loggingOn()) {
            utils::reportException(handshake, platform::ReportLevel::Error, {},
                QVariantMap {
                    { QStringLiteral("location"), QStringLiteral("payByTerminal.fetchToken") } });
        }
        // The handlers inside tlsHandshakeFailureIn have ended by now, so this passes on the
        // exception first caught, not the handshake error taken out of it for the report.
        throw;
    }
}

QCoro::Task<ConfirmedNativePayment> StripeTerminalService::payByTerminal(
    CreatePaymentIntentRequest request, NativePaymentContext context,
    std::shared_ptr<NativePaymentAttempt> attempt)
{
    // The attempt decides whether this body runs: once a resume step is set, another run re-reads
    // the old payment instead of collecting again. The body captures `this`, so the service must
    // outlive the run.
    NativePaymentAttempt::Body body = [this, request, context, attempt] {
        return collectByTerminal(request, context, attempt);
    };
    co_return co_await attempt->run(body);
}

QCoro::Task<bool> StripeTerminalService::ensurePermissions(NativePaymentContext context)
{
    try {
        const platform::LocationPermission answer
            = co_await m_options.client->requestLocationPermission();
        // Only an outright denial refuses; any other answer lets the payment go on.
        if (answer != platform::LocationPermission::denied) {
            co_return true;
        }
        if (nativeShown(context)) {
            nativeToast(context, QStringLiteral("Please enable location permission."));
        }
    } catch (const std::exception &e) {
        if (loggingOn()) {
            utils::reportException(std::current_exception(), platform::ReportLevel::Error, {},
                QVariantMap {
                    { QStringLiteral("location"), QStringLiteral("_ensurePermissions") } });
        }
        // A closed screen only suppresses the toast. The result is still false, which the caller
        // turns into a failed payment.
        if (nativeShown(context)) {
            nativeToast(context,
                QStringLiteral("An error occurred while requesting permissions: ")
                    + QString::fromUtf8(e.what()));
        }
    }
    co_return false;
}

QCoro::Task<ConfirmedNativePayment> StripeTerminalService::collectByTerminal(
    CreatePaymentIntentRequest request, NativePaymentContext context,
    std::shared_ptr<NativePaymentAttempt> attempt)
{
    // A missing or non-numeric amount gives none instead of an error. The figure only feeds
    // lifecycle events; the request itself carries what is to be charged.
    const auto amountOf = [&request]() -> std::optional<double> {
        const auto it = request.paymentIntent().find("amount");
        if (it == request.paymentIntent().end() || !it->is_number()) {
            return std::nullopt;
        }
        return it->get<double>();
    };
    const std::optional<double> amount = amountOf();
    const std::shared_ptr<platform::StripeTerminalClient> client = m_options.client;
    try {
        const bool permitted = co_await ensurePermissions(context);
        if (!permitted) {
            throw std::runtime_error(
                "Bluetooth permissions not granted. Please enable permissions in settings.");
        }
        // The client is set up once and reused by later payments. The token provider captures
        // `this`, so it must not be called after the service is gone.
        if (!client->isInitialised()) {
            platform::StripeTerminalClient::TokenProvider tokens
                = [this] { return fetchConnectionToken(); };
            co_await client->initialise(tokens);
        }
        const std::shared_ptr<StripeReaderController> reader = controller();
        // Refused before any connection is tried. The progress is a fraction: 0.456 becomes 45.6,
        // is rounded and reads "46% complete".
        if (reader && reader->updating()) {
            throw std::runtime_error(
                QStringLiteral("Reader is updating firmware (%1% complete). Please wait for the "
                               "update to finish before processing payments.")
                    .arg(qint64(std::round(reader->updateProgress() * 100)))
                    .toStdString());
        }
        if (client->connectionStatus() != platform::TerminalConnection::connected) {
            // Connecting is only started for a payment screen that is still open; a payment whose
            // reader is already connected does not ask.
            if (!nativeShown(context)) {
                throw std::runtime_error("Payment screen closed before reader connection.");
            }
            nativeToast(context, QStringLiteral("Connecting to Tap to Pay or card reader..."));
            co_await discoverAndConnectReader(context, kPaymentDiscoveryTimeout);
        }
        // Discovery returns nothing and also ends normally when it found no reader, so its success
        // is judged by reading the client's status again.
        const platform::TerminalConnection status = client->connectionStatus();
        if (status != platform::TerminalConnection::connected) {
            if (loggingOn()) {
                utils::reportMessage(
                    QStringLiteral("Payment attempted without connected reader. Status: ")
                        + platform::terminalConnectionName(status),
                    platform::ReportLevel::Warning);
            }
            throw NoOnDeviceReaderFailure();
        }
        // A connected status and a known reader are separate answers from the client, and a charge
        // needs both.
        if (!client->connectedReader()) {
            throw std::runtime_error("No reader found. Please connect to your WisePad 3.");
        }
        // Without a readable amount the tap and processing events show 0, while the declined event
        // below carries no amount.
        co_return co_await chargeOnReader(request, attempt, amount.value_or(0));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Comes before the declined event and the staff text, because both would tell staff that
        // nothing was charged. chargeOnReader has already reported the error by then.
        if (attempt->confirmationStarted()) {
            throw NativePaymentUnresolved();
        }
        // chargeOnReader reports its errors before throwing NativePaymentFailure, so that type is
        // not reported a second time here.
        bool alreadyTold = false;
        try {
            std::rethrow_exception(error);
        } catch (const NativePaymentFailure &) {
            alreadyTold = true;
        } catch (...) { }
        if (!alreadyTold) {
            native_payment::reportError(error, {}, false, loggingOn());
        }
        const QString text = native_payment::staffText(error);
        emitLifecycle(PaymentLifecyclePhase::declined, amount, std::nullopt, text);
        throw NativePaymentFailure(text);
    }
}

QCoro::Task<ConfirmedNativePayment> StripeTerminalService::chargeOnReader(
    CreatePaymentIntentRequest request, std::shared_ptr<NativePaymentAttempt> attempt,
    double amount)
{
    const std::shared_ptr<platform::StripeTerminalClient> client = m_options.client;
    try {
        // Only calls to the reader client are raced against a limit; this server call is not.
        const PaymentIntent created = co_await m_stripe->createPaymentIntent(request);
        const QString secret = created.clientSecret;
        const platform::TerminalPaymentIntent intent
            = co_await withNativeLimit(m_options.timers, m_options.retrieveLimit,
                QStringLiteral("Failed to retrieve payment intent from Stripe"),
                client->retrievePaymentIntent(secret));
        // Sent only once the client holds the intent, so the customer is not asked for a card
        // before the reader step can begin.
        emitLifecycle(PaymentLifecyclePhase::awaitingTap, amount);
        const platform::TerminalPaymentIntent collected
            = co_await withNativeLimit(m_options.timers, m_options.collectLimit,
                QStringLiteral(
                    "Payment collection timed out. Please check the card reader and try again."),
                client->collectPaymentMethod(intent));
        // A cancelled collection arrives as an ordinary intent, not as an exception, so it has to
        // be stopped here before it reaches confirmation.
        if (collected.status == QLatin1String("canceled")) {
            throw NativePaymentFailure(kTerminalCollectionStopped);
        }
        emitLifecycle(PaymentLifecyclePhase::processing, amount);
        // From here the card may be charged: a later run re-reads this intent.
        NativePaymentAttempt::Body resume = [this, secret] { return resumeCheck(secret); };
        // Must come before the confirm call. If confirming times out or throws, the handler below
        // has to find the confirmation started; otherwise a possible charge would be told as a
        // plain failure and a retry could take the money twice.
        attempt->setResume(resume);
        // The limit ends only the waiting, not the confirmation itself, so a timeout here leaves
        // the outcome open and ends as unresolved.
        const platform::TerminalPaymentIntent confirmed = co_await withNativeLimit(m_options.timers,
            m_options.confirmLimit, QStringLiteral("Payment confirmation timed out."),
            client->confirmPaymentIntent(collected));
        // If the confirmed intent cannot be turned into a payment, that too ends as unresolved,
        // since the resume step is already set.
        const ConfirmedNativePayment payment = ConfirmedNativePayment::fromIntent(confirmed);
        // The intent counts in minor units and the event in major ones: 1250 is published as 12.5.
        emitLifecycle(PaymentLifecyclePhase::approved, double(payment.amountMinor) / 100,
            payment.paymentIntentId);
        co_return payment;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const bool started = attempt->confirmationStarted();
        native_payment::reportError(error, {}, started, loggingOn());
        if (started) {
            throw NativePaymentUnresolved();
        }
        throw NativePaymentFailure(native_payment::staffText(error));
    }
}

// Only retrieves the intent and neither collects nor confirms, so repeating it cannot charge the
// card again.
QCoro::Task<ConfirmedNativePayment> StripeTerminalService::resumeCheck(QString clientSecret)
{
    try {
        const platform::TerminalPaymentIntent intent
            = co_await withNativeLimit(m_options.timers, m_options.retrieveLimit,
                QStringLiteral("Failed to retrieve payment intent from Stripe"),
                m_options.client->retrievePaymentIntent(clientSecret));
        co_return ConfirmedNativePayment::fromIntent(intent);
    } catch (...) {
        // Control leaves the handler for the throw below: a failed read says nothing about the
        // charge, so the payment stays unresolved instead of declined.
        native_payment::reportError(std::current_exception(), {}, true, loggingOn());
    }
    throw NativePaymentUnresolved();
}

QCoro::Task<void> StripeTerminalService::discoverAndConnectReader(
    NativePaymentContext context, std::chrono::milliseconds timeout)
{
    const std::shared_ptr<platform::StripeTerminalClient> client = m_options.client;
    // A second call returns normally without waiting for the first, so its caller has to check the
    // connection itself.
    if (m_discovering) {
        nativeToast(context, QStringLiteral("Discovery already in progress"));
        co_return;
    }
    if (!client->isInitialised()) {
        nativeToast(context, QStringLiteral("Stripe Terminal is not initialized"));
        co_return;
    }
    nativeToast(context, QStringLiteral("Discovering and connecting to a reader"));
    const std::shared_ptr<StripeReaderController> reader = controller();
    // A reader that is already there is kept and only passed on to the controller, with its device
    // type.
    if (const std::optional<platform::TerminalReaderInfo> connected = client->connectedReader()) {
        if (reader) {
            reader->markConnected(connected->deviceType);
        }
        nativeToast(
            context, QStringLiteral("Already connected to a reader: ") + connected->serialNumber);
        co_return;
    }
    // Connected but without reader details: the controller can be told the state, but not the
    // device type.
    if (client->connectionStatus() == platform::TerminalConnection::connected) {
        if (reader) {
            reader->setConnected(true);
        }
        nativeToast(context,
            QStringLiteral(
                "Reader is currently connected. Disconnect before discovering new readers."));
        co_return;
    }
    // Set only after the early returns above, as none of them would clear it again.
    m_discovering = true;
    // Discovery would run for min(timeout, kDiscoveryCap); no Bluetooth reader can be reached
    // from this machine, so nothing is discovered.
    (void)timeout;
    // ensureBluetoothReady is fixed to false, so each discovery that gets this far shows the
    // no-reader text and sets the controller to disconnected. A payment then fails on its own
    // status check.
    if (!ensureBluetoothReady()) {
        nativeToast(context, NoOnDeviceReaderFailure::kText);
        if (reader) {
            reader->setConnected(false);
        }
    }
    m_discovering = false;
}
