/*
 * Runs a card payment on the till's own reader so that repeated and overlapping calls share one
 * outcome, and turns failures into staff sentences and redacted reports. run() starts drive()
 * without awaiting it; drive() puts the payment or the exception into a shared Run and then fires
 * its signal, and callers waiting on that Run read the outcome afterwards. A confirmed payment
 * stays in the attempt and answers later calls without running a body again. The functions at the
 * end take the caught exception and sort it by type, so they need a non-null exception pointer.
 */
#include "services/native_payment.h"

#include "utils/completion_signal.h"

#include "platform/crash_report.h"
#include "platform/stripe_terminal_client.h"

#include <QCoroSignal>
#include <QRegularExpression>

namespace {

const QString kNativeNeedsChecking
    = QStringLiteral("The card payment needs checking. Keep this screen open and check the same "
                     "payment before taking another payment.");
const QString kNativeCollectionStopped = QStringLiteral(
    "Card collection stopped before confirmation. Check the reader, then retry or close this "
    "screen.");
const QString kNativeNoResponse = QStringLiteral(
    "The card reader did not respond before confirmation. Check the reader and connection, then "
    "retry.");
const QString kNativeCouldNotStart
    = QStringLiteral("Card payment could not start. Check the reader, permissions and "
                     "connection, then retry or contact support.");

} // namespace

struct NativePaymentAttempt::Run
{
    CompletionSignal done;
    std::optional<ConfirmedNativePayment> result;
    std::exception_ptr error;
};

ConfirmedNativePayment ConfirmedNativePayment::fromIntent(
    const platform::TerminalPaymentIntent &intent)
{
    // A received amount wins even when it is zero: asked 1500 and received 1200 gives 1200, while
    // asked 1500 and received 0 gives 0 and is refused below. The asked amount counts only when no
    // received amount was sent.
    const qint64 amount = intent.amountReceived.value_or(intent.amount);
    if (intent.status != QLatin1String("succeeded") || intent.id.isEmpty() || amount <= 0) {
        throw NativePaymentUnresolved();
    }
    return ConfirmedNativePayment { intent.id, amount, intent.currency };
}

// m_message is declared before m_what, so it is already filled when its UTF-8 bytes are taken.
// Keeping those bytes in the object lets what() return a pointer that lives as long as the
// exception.
NativePaymentTextError::NativePaymentTextError(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8())
{ }

// Repeats kText as a narrow literal, since what() must return bytes that outlive the call and
// kText is UTF-16. Change both together.
const char *NativePaymentUnresolved::what() const noexcept
{
    return "Payment outcome is not confirmed. Check the same payment again; do not collect "
           "another payment.";
}

const char *NoOnDeviceReaderFailure::what() const noexcept
{
    return "No card reader found on this till. Check the reader is powered and paired, or pick "
           "a different reader in Settings > Peripherals > Card Reader.";
}

NativePaymentAttempt::NativePaymentAttempt() = default;
NativePaymentAttempt::~NativePaymentAttempt() = default;

// All parameters are taken by value so that the coroutine's frame owns them: the attempt, the run
// and the body's captures stay alive while the body is suspended, even if the callers have gone.
QCoro::Task<void> NativePaymentAttempt::drive(
    std::shared_ptr<NativePaymentAttempt> keep, std::shared_ptr<Run> run, Body body)
{
    try {
        run->result = co_await body();
        keep->m_confirmed = run->result;
    } catch (...) {
        run->error = std::current_exception();
    }
    // Left before the signal fires, so a caller that wakes and calls run() again starts a new run
    // instead of joining the finished one.
    if (keep->m_inFlight == run) {
        keep->m_inFlight.reset();
    }
    run->done.finish();
}

QCoro::Task<ConfirmedNativePayment> NativePaymentAttempt::run(Body body)
{
    if (m_confirmed) {
        // A copy: QCoro moves from an lvalue handed to co_return.
        co_return ConfirmedNativePayment(*m_confirmed);
    }
    // Held here: a run that ends without waiting has already left m_inFlight.
    std::shared_ptr<Run> running = m_inFlight;
    if (!running) {
        running = std::make_shared<Run>();
        m_inFlight = running;
        // The task starts at once and may finish before this call returns, so m_inFlight has to be
        // set first. The body is chosen here: a setResume() made during the run takes effect from
        // the next one. shared_from_this() throws unless a shared_ptr owns the attempt.
        drive(shared_from_this(), running, m_resume ? m_resume : std::move(body));
    }
    // A run that ended without suspending has already fired its signal, and waiting for it now
    // would never return.
    if (!running->done.finished()) {
        co_await qCoro(&running->done, &CompletionSignal::done);
    }
    if (running->error) {
        std::rethrow_exception(running->error);
    }
    if (m_confirmed) {
        // A copy: QCoro moves from an lvalue handed to co_return.
        co_return ConfirmedNativePayment(*m_confirmed);
    }
    throw NativePaymentUnresolved();
}

QString native_payment::staffText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NativePaymentUnresolved &) {
        return kNativeNeedsChecking;
    } catch (const NativePaymentFailure &e) {
        return e.message();
    } catch (const NoOnDeviceReaderFailure &) {
        return NoOnDeviceReaderFailure::kText;
    } catch (const platform::TerminalClientError &e) {
        // Other reader codes leave this handler and get the general sentence at the end.
        if (e.code() == platform::TerminalClientError::kCanceled) {
            return kNativeCollectionStopped;
        }
    } catch (const NativePaymentTimeout &) {
        return kNativeNoResponse;
    } catch (...) { }
    return kNativeCouldNotStart;
}

QString native_payment::redactDiagnostic(const QString &text)
{
    // Matches a prefix, an id and the secret together, so "pi_12_secret_ab" is masked whole, id
    // included.
    static const QRegularExpression clientSecret(
        QStringLiteral(R"(\b[A-Za-z]+_[A-Za-z0-9]+_secret_[A-Za-z0-9]+)"));
    static const QRegularExpression apiKey(
        QStringLiteral(R"(\b(?:sk|rk)_(?:live|test)_[A-Za-z0-9]+)"));
    static const QRegularExpression bearer(
        QStringLiteral(R"(\bbearer\s+[^\s,;]+)"), QRegularExpression::CaseInsensitiveOption);
    // The order is harmless where patterns overlap: "bearer sk_test_ab1" first becomes "bearer
    // [REDACTED_KEY]", then "Bearer [REDACTED]".
    QString out = text;
    out.replace(clientSecret, QStringLiteral("[REDACTED_CLIENT_SECRET]"));
    out.replace(apiKey, QStringLiteral("[REDACTED_KEY]"));
    out.replace(bearer, QStringLiteral("Bearer [REDACTED]"));
    return out;
}

QVariantMap native_payment::diagnostics(const std::exception_ptr &error, bool confirmationStarted)
{
    QVariantMap out;
    out.insert(QStringLiteral("confirmation_started"), confirmationStarted);
    out.insert(QStringLiteral("error_type"), platform::reportExceptionFrom(error).type);
    try {
        std::rethrow_exception(error);
    } catch (const platform::TerminalClientError &e) {
        // Set for reader client errors only; reportError() relies on its absence to fall back to
        // the error type in the title.
        out.insert(QStringLiteral("code"), e.code());
        out.insert(QStringLiteral("message"), redactDiagnostic(e.message()));
        out.insert(QStringLiteral("native_stack"), redactDiagnostic(e.nativeDetails()));
        // The key is present even without an id, then holding an invalid QVariant.
        out.insert(QStringLiteral("payment_intent_id"),
            e.paymentIntentId() ? QVariant(*e.paymentIntentId()) : QVariant());
    } catch (...) {
        out.insert(QStringLiteral("message"),
            redactDiagnostic(platform::reportExceptionFrom(error).value));
    }
    return out;
}

void native_payment::reportError(const std::exception_ptr &error, const QString &stackTrace,
    bool confirmationStarted, bool loggingOn)
{
    if (!loggingOn) {
        return;
    }
    try {
        const QVariantMap facts = diagnostics(error, confirmationStarted);
        const QString code = facts.value(QStringLiteral("code")).toString();
        platform::ReportException exception;
        exception.type = QStringLiteral("Native card payment: ")
            + (code.isEmpty() ? facts.value(QStringLiteral("error_type")).toString() : code);
        exception.value = facts.value(QStringLiteral("message")).toString();
        // The facts were masked in diagnostics(), but the stack trace comes straight from the
        // caller and needs its own pass.
        exception.stackTrace = redactDiagnostic(stackTrace);
        platform::ReportScope scope;
        scope.contexts.insert(QStringLiteral("native_payment_failure"), facts);
        platform::CrashReportClient::instance().captureException(
            exception, platform::ReportLevel::Error, scope);
    } catch (...) {
        // A report that cannot be made changes nothing for the payment.
    }
}
