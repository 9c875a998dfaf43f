#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CompletionSignal;

namespace platform {
struct TerminalPaymentIntent;
}

// A card payment the till's own reader confirmed: the intent, the amount taken in minor units,
// and the intent's currency as the reader client gives it.
struct ConfirmedNativePayment
{
    QString paymentIntentId;
    qint64 amountMinor = 0;
    QString currency;

    // Only a succeeded intent with an id and a positive amount (received, else asked) is
    // confirmed; anything else throws NativePaymentUnresolved.
    static ConfirmedNativePayment fromIntent(const platform::TerminalPaymentIntent &intent);
};

// A failure of the on-device route carrying its own sentence.
class NativePaymentTextError : public std::exception
{
public:
    explicit NativePaymentTextError(QString message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// A failure whose message staff are shown as it is.
class NativePaymentFailure : public NativePaymentTextError
{
public:
    using NativePaymentTextError::NativePaymentTextError;
};

// The card may have been charged, but whether it was is not known: the same payment must be
// checked again, never collected again.
class NativePaymentUnresolved : public std::exception
{
public:
    static inline const QString kText = QStringLiteral(
        "Payment outcome is not confirmed. Check the same payment again; do not collect another "
        "payment.");
    const char *what() const noexcept override;
};

// No reader is connected to this till.
class NoOnDeviceReaderFailure : public std::exception
{
public:
    static inline const QString kText = QStringLiteral(
        "No card reader found on this till. Check the reader is powered and paired, or pick a "
        "different reader in Settings > Peripherals > Card Reader.");
    const char *what() const noexcept override;
};

// A step of the reader's payment that did not answer within its limit.
class NativePaymentTimeout : public NativePaymentTextError
{
public:
    using NativePaymentTextError::NativePaymentTextError;
};

// One card payment on the till's reader, kept by the payment screen across retries. Once its
// confirmation has started (`resume` set, never cleared) every further run re-reads the same
// payment instead of charging again; once confirmed, runs answer that payment at once. Callers
// that run it while a run is going share that run.
class NativePaymentAttempt : public std::enable_shared_from_this<NativePaymentAttempt>
{
public:
    using Body = std::function<QCoro::Task<ConfirmedNativePayment>()>;

    NativePaymentAttempt();
    ~NativePaymentAttempt();

    const std::optional<ConfirmedNativePayment> &confirmed() const { return m_confirmed; }
    bool inFlight() const { return bool(m_inFlight); }
    bool confirmationStarted() const { return bool(m_resume); }
    // Made with std::make_shared: a run holds the attempt while it goes.
    // From here on the card may be charged: later runs take `resume` instead of their body.
    void setResume(Body resume) { m_resume = std::move(resume); }

    QCoro::Task<ConfirmedNativePayment> run(Body body);

private:
    struct Run;
    static QCoro::Task<void> drive(
        std::shared_ptr<NativePaymentAttempt> keep, std::shared_ptr<Run> run, Body body);

    std::optional<ConfirmedNativePayment> m_confirmed;
    std::shared_ptr<Run> m_inFlight;
    Body m_resume;
};

namespace native_payment {
// The staff sentence for a failure of the till's reader route.
QString staffText(const std::exception_ptr &error);
// Masks client secrets, the card processor's secret and restricted keys, and bearer tokens.
QString redactDiagnostic(const QString &text);
// What a report of the failure carries.
QVariantMap diagnostics(const std::exception_ptr &error, bool confirmationStarted);
// Sent only while `loggingOn`; never throws.
void reportError(const std::exception_ptr &error, const QString &stackTrace,
    bool confirmationStarted, bool loggingOn);
} // namespace native_payment
