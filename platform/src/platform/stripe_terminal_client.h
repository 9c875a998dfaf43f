#pragma once

#include "platform/release_gate.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The card-reader client that drives a Bluetooth card reader from this device: it is set up with
// connection tokens from the back office, finds and connects a reader, and takes a card payment
// on a payment intent the back office created (read it, collect the card, confirm it).

enum class TerminalConnection { notConnected, connected, connecting, discovering };
QString terminalConnectionName(TerminalConnection status);

// The operating system's answer to the location permission the client needs.
enum class LocationPermission { granted, denied, notApplicable };

struct TerminalReaderInfo
{
    QString serialNumber;
    std::optional<QString> label;
    std::optional<QString> deviceType; // the client's name of the reader's type
};

// A payment intent as the client holds it. Amounts are in the currency's minor unit.
struct TerminalPaymentIntent
{
    QString id;
    QString status; // "requires_payment_method", "requires_confirmation", "succeeded", "canceled"
    qint64 amount = 0; // minor units
    std::optional<qint64> amountReceived; // minor units
    QString currency;
    QString clientSecret;
};

// A failure the client reports: its code ("canceled" for a collection stopped on the reader),
// its message, the native details and the intent concerned.
class TerminalClientError : public std::exception
{
public:
    TerminalClientError(QString code, QString message, QString nativeDetails = {},
        std::optional<QString> paymentIntentId = std::nullopt);
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QString &nativeDetails() const { return m_nativeDetails; }
    const std::optional<QString> &paymentIntentId() const { return m_paymentIntentId; }
    const char *what() const noexcept override { return m_what.constData(); }

    static inline const QString kCanceled = QStringLiteral("canceled");

private:
    QString m_code;
    QString m_message;
    QString m_nativeDetails;
    std::optional<QString> m_paymentIntentId;
    QByteArray m_what;
};

// What a connected reader tells while it is connected: software updates and reconnections.
class TerminalReaderListener
{
public:
    virtual ~TerminalReaderListener() = default;
    virtual void updateAvailable(const QString &version) { (void)version; }
    virtual void updateStarted(const QString &version) { (void)version; }
    virtual void updateProgress(double fraction) { (void)fraction; }
    // `failure` empty: the update went through.
    virtual void updateFinished(const QString &failure) { (void)failure; }
    virtual void reconnectionStarted(const TerminalReaderInfo &reader) { (void)reader; }
    virtual void reconnectionSucceeded(const TerminalReaderInfo &reader) { (void)reader; }
    virtual void reconnectionFailed(const TerminalReaderInfo &reader) { (void)reader; }
};

class StripeTerminalClient
{
public:
    // Asks the back office for a connection token; throws when it cannot.
    using TokenProvider = std::function<QCoro::Task<QString>()>;

    virtual ~StripeTerminalClient() = default;

    virtual QCoro::Task<LocationPermission> requestLocationPermission() = 0;
    virtual bool isInitialised() const = 0;
    virtual QCoro::Task<void> initialise(TokenProvider tokens) = 0;
    virtual TerminalConnection connectionStatus() const = 0;
    // Called on every change of the connection status; one listener, replaced by the next.
    virtual void onConnectionChange(std::function<void(TerminalConnection)> listener) = 0;
    virtual std::optional<TerminalReaderInfo> connectedReader() const = 0;
    // The first non-empty list of readers found within the limit; empty when none was found.
    virtual QCoro::Task<QList<TerminalReaderInfo>> discoverReaders(std::chrono::milliseconds limit)
        = 0;
    virtual QCoro::Task<TerminalReaderInfo> connectBluetoothReader(TerminalReaderInfo reader,
        QString locationId, std::shared_ptr<TerminalReaderListener> listener)
        = 0;
    virtual QCoro::Task<TerminalPaymentIntent> retrievePaymentIntent(QString clientSecret) = 0;
    // Waits for the card on the reader; the answer's status is "canceled" when it was stopped.
    virtual QCoro::Task<TerminalPaymentIntent> collectPaymentMethod(TerminalPaymentIntent intent)
        = 0;
    virtual QCoro::Task<TerminalPaymentIntent> confirmPaymentIntent(TerminalPaymentIntent intent)
        = 0;

    // This machine's client: desktop Linux has no card-reader client, so it never connects.
    static std::shared_ptr<StripeTerminalClient> platformClient();
};

// The desktop's: set up without a reader, nothing found, no location permission to ask for;
// every reader operation fails with the code "unavailable".
class NoStripeTerminalClient final : public StripeTerminalClient
{
public:
    QCoro::Task<LocationPermission> requestLocationPermission() override;
    bool isInitialised() const override { return m_initialised; }
    QCoro::Task<void> initialise(TokenProvider tokens) override;
    TerminalConnection connectionStatus() const override
    {
        return TerminalConnection::notConnected;
    }
    void onConnectionChange(std::function<void(TerminalConnection)> listener) override;
    std::optional<TerminalReaderInfo> connectedReader() const override { return std::nullopt; }
    QCoro::Task<QList<TerminalReaderInfo>> discoverReaders(
        std::chrono::milliseconds limit) override;
    QCoro::Task<TerminalReaderInfo> connectBluetoothReader(TerminalReaderInfo reader,
        QString locationId, std::shared_ptr<TerminalReaderListener> listener) override;
    QCoro::Task<TerminalPaymentIntent> retrievePaymentIntent(QString clientSecret) override;
    QCoro::Task<TerminalPaymentIntent> collectPaymentMethod(TerminalPaymentIntent intent) override;
    QCoro::Task<TerminalPaymentIntent> confirmPaymentIntent(TerminalPaymentIntent intent) override;

private:
    bool m_initialised = false;
};

// A client for tests: a connected reader (or none), the intents it knows by client secret, and
// what collect and confirm answer; every call is recorded by name. A step set to hold never
// answers until released.
class ScriptedStripeTerminalClient final : public StripeTerminalClient
{
public:
    ~ScriptedStripeTerminalClient() override;

    struct Step
    {
        std::optional<QString> intentStatus; // the answer's status; none: the intent unchanged
        std::optional<TerminalClientError> failure;
        bool held = false;

        static Step to(const char *status) { return { QString::fromUtf8(status), {}, false }; }
        static Step failing(TerminalClientError error) { return { {}, std::move(error), false }; }
        static Step hold() { return { {}, {}, true }; }
    };

    QCoro::Task<LocationPermission> requestLocationPermission() override;
    bool isInitialised() const override { return m_initialised; }
    QCoro::Task<void> initialise(TokenProvider tokens) override;
    TerminalConnection connectionStatus() const override { return m_status; }
    void onConnectionChange(std::function<void(TerminalConnection)> listener) override;
    std::optional<TerminalReaderInfo> connectedReader() const override { return m_reader; }
    QCoro::Task<QList<TerminalReaderInfo>> discoverReaders(
        std::chrono::milliseconds limit) override;
    QCoro::Task<TerminalReaderInfo> connectBluetoothReader(TerminalReaderInfo reader,
        QString locationId, std::shared_ptr<TerminalReaderListener> listener) override;
    QCoro::Task<TerminalPaymentIntent> retrievePaymentIntent(QString clientSecret) override;
    QCoro::Task<TerminalPaymentIntent> collectPaymentMethod(TerminalPaymentIntent intent) override;
    QCoro::Task<TerminalPaymentIntent> confirmPaymentIntent(TerminalPaymentIntent intent) override;

    // The reader counts as connected from now on.
    void connectReader(TerminalReaderInfo reader);
    void setPermission(LocationPermission permission) { m_permission = permission; }
    // The intent that retrieving `clientSecret` answers.
    void knowIntent(TerminalPaymentIntent intent);
    void onCollect(Step step) { m_collect = std::move(step); }
    void onConfirm(Step step) { m_confirm = std::move(step); }
    void onRetrieve(Step step) { m_retrieve = std::move(step); }
    // Lets the held steps go on with the step now set.
    void release();
    const QStringList &calls() const { return m_calls; }
    const QString &lastTokenSeen() const { return m_token; }

private:
    QCoro::Task<TerminalPaymentIntent> play(QString name, Step *step, TerminalPaymentIntent intent);

    bool m_initialised = false;
    TerminalConnection m_status = TerminalConnection::notConnected;
    std::optional<TerminalReaderInfo> m_reader;
    LocationPermission m_permission = LocationPermission::granted;
    QMap<QString, TerminalPaymentIntent> m_intents;
    Step m_collect = Step::to("requires_confirmation");
    Step m_confirm = Step::to("succeeded");
    Step m_retrieve;
    std::function<void(TerminalConnection)> m_listener;
    QStringList m_calls;
    QString m_token;
    std::shared_ptr<ReleaseGate> m_released = std::make_shared<ReleaseGate>();
};

} // namespace platform
