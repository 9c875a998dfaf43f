/*
 * Implements two card-reader clients behind one interface: one for a machine without a reader,
 * whose reader operations fail, and a scripted one for tests. The scripted client sends retrieve,
 * collect and confirm through play(), which records the call, waits if the step is held, then
 * throws or answers with the intent. Answered intents are stored by client secret, so a status
 * reached in one operation is what a later retrieve starts from. Held steps wait for an
 * object-name change, which release() triggers.
 */
#include "platform/stripe_terminal_client.h"

#include <QCoroSignal>
#include <QObject>

namespace platform {

namespace {

[[noreturn]] void terminalClientMissing(const char *operation)
{
    throw TerminalClientError(QStringLiteral("unavailable"),
        QStringLiteral("No card-reader client on this machine (%1)").arg(QLatin1String(operation)));
}

QCoro::Task<void> waitForTerminalRelease(std::shared_ptr<QObject> released)
{
    co_await qCoro(released.get(), &QObject::objectNameChanged);
}

} // namespace

QString terminalConnectionName(TerminalConnection status)
{
    switch (status) {
    case TerminalConnection::notConnected:
        return QStringLiteral("notConnected");
    case TerminalConnection::connected:
        return QStringLiteral("connected");
    case TerminalConnection::connecting:
        return QStringLiteral("connecting");
    case TerminalConnection::discovering:
        return QStringLiteral("discovering");
    }
    return QString();
}

// Builds m_what from the members, since the parameters are already moved from by then; it must
// stay declared after them. Code "unavailable" and message "x" give "unavailable: x". Keeping the
// bytes in the exception lets what() return a pointer that lives as long as it does.
TerminalClientError::TerminalClientError(
    QString code, QString message, QString nativeDetails, std::optional<QString> paymentIntentId)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_nativeDetails(std::move(nativeDetails))
    , m_paymentIntentId(std::move(paymentIntentId))
    , m_what((m_code + QStringLiteral(": ") + m_message).toUtf8())
{ }

std::shared_ptr<StripeTerminalClient> StripeTerminalClient::platformClient()
{
    return std::make_shared<NoStripeTerminalClient>();
}

QCoro::Task<LocationPermission> NoStripeTerminalClient::requestLocationPermission()
{
    co_return LocationPermission::notApplicable;
}

QCoro::Task<void> NoStripeTerminalClient::initialise(TokenProvider tokens)
{
    // Nothing to connect to: the token is never needed.
    (void)tokens;
    m_initialised = true;
    co_return;
}

void NoStripeTerminalClient::onConnectionChange(std::function<void(TerminalConnection)> listener)
{
    // The status never changes here.
    (void)listener;
}

QCoro::Task<QList<TerminalReaderInfo>> NoStripeTerminalClient::discoverReaders(
    std::chrono::milliseconds limit)
{
    (void)limit;
    co_return QList<TerminalReaderInfo> {};
}

QCoro::Task<TerminalReaderInfo> NoStripeTerminalClient::connectBluetoothReader(
    TerminalReaderInfo, QString, std::shared_ptr<TerminalReaderListener>)
{
    // The co_return after this makes the function a coroutine, so the error is kept in the task
    // and thrown where the caller awaits it.
    terminalClientMissing("connect");
    co_return TerminalReaderInfo {};
}

QCoro::Task<TerminalPaymentIntent> NoStripeTerminalClient::retrievePaymentIntent(QString)
{
    terminalClientMissing("retrieve");
    co_return TerminalPaymentIntent {};
}

QCoro::Task<TerminalPaymentIntent> NoStripeTerminalClient::collectPaymentMethod(
    TerminalPaymentIntent)
{
    terminalClientMissing("collect");
    co_return TerminalPaymentIntent {};
}

QCoro::Task<TerminalPaymentIntent> NoStripeTerminalClient::confirmPaymentIntent(
    TerminalPaymentIntent)
{
    terminalClientMissing("confirm");
    co_return TerminalPaymentIntent {};
}

QCoro::Task<LocationPermission> ScriptedStripeTerminalClient::requestLocationPermission()
{
    m_calls << QStringLiteral("permission");
    co_return m_permission;
}

QCoro::Task<void> ScriptedStripeTerminalClient::initialise(TokenProvider tokens)
{
    m_calls << QStringLiteral("initialise");
    // If the provider throws, the client stays uninitialised and m_token keeps its earlier value.
    m_token = co_await tokens();
    m_initialised = true;
}

void ScriptedStripeTerminalClient::onConnectionChange(
    std::function<void(TerminalConnection)> listener)
{
    // The listener is not told the present status: one set after connectReader() hears nothing
    // until the next connect.
    m_listener = std::move(listener);
}

QCoro::Task<QList<TerminalReaderInfo>> ScriptedStripeTerminalClient::discoverReaders(
    std::chrono::milliseconds limit)
{
    (void)limit;
    m_calls << QStringLiteral("discover");
    co_return QList<TerminalReaderInfo> {};
}

QCoro::Task<TerminalReaderInfo> ScriptedStripeTerminalClient::connectBluetoothReader(
    TerminalReaderInfo reader, QString, std::shared_ptr<TerminalReaderListener>)
{
    m_calls << QStringLiteral("connect");
    connectReader(reader);
    co_return reader;
}

void ScriptedStripeTerminalClient::connectReader(TerminalReaderInfo reader)
{
    // Reader and status are set before the listener runs, so it sees the new state if it asks the
    // client.
    m_reader = std::move(reader);
    m_status = TerminalConnection::connected;
    if (m_listener) {
        m_listener(m_status);
    }
}

void ScriptedStripeTerminalClient::knowIntent(TerminalPaymentIntent intent)
{
    m_intents.insert(intent.clientSecret, intent);
}

// The step comes by pointer and is read again after the wait, so a test can change a held call's
// outcome before releasing it. A failure wins over a status and leaves the stored intent as it
// was.
QCoro::Task<TerminalPaymentIntent> ScriptedStripeTerminalClient::play(
    QString name, Step *step, TerminalPaymentIntent intent)
{
    m_calls << name;
    const std::shared_ptr<QObject> released = m_released;
    if (step->held) {
        co_await waitForTerminalRelease(released);
    }
    if (step->failure) {
        throw *step->failure;
    }
    if (step->intentStatus) {
        intent.status = *step->intentStatus;
        // A success without a received amount counts as paid in full: amount 1250 gives
        // amountReceived 1250. An amount already set is kept.
        if (intent.status == QLatin1String("succeeded") && !intent.amountReceived) {
            intent.amountReceived = intent.amount;
        }
    }
    m_intents.insert(intent.clientSecret, intent);
    co_return intent;
}

QCoro::Task<TerminalPaymentIntent> ScriptedStripeTerminalClient::retrievePaymentIntent(
    QString clientSecret)
{
    // An unknown secret fails at once, even when the retrieve step is held. It records the call
    // here because play(), which otherwise does so, is not reached.
    if (!m_intents.contains(clientSecret)) {
        m_calls << QStringLiteral("retrieve");
        throw TerminalClientError(QStringLiteral("resource_missing"),
            QStringLiteral("No such payment_intent: %1").arg(clientSecret));
    }
    co_return co_await play(QStringLiteral("retrieve"), &m_retrieve, m_intents.value(clientSecret));
}

QCoro::Task<TerminalPaymentIntent> ScriptedStripeTerminalClient::collectPaymentMethod(
    TerminalPaymentIntent intent)
{
    co_return co_await play(QStringLiteral("collect"), &m_collect, std::move(intent));
}

QCoro::Task<TerminalPaymentIntent> ScriptedStripeTerminalClient::confirmPaymentIntent(
    TerminalPaymentIntent intent)
{
    co_return co_await play(QStringLiteral("confirm"), &m_confirm, std::move(intent));
}

void ScriptedStripeTerminalClient::release()
{
    // Setting an unchanged object name emits no signal, so the counter makes each name new. Only
    // calls already waiting go on; a later call to a step still held waits for the next release.
    static int generation = 0;
    m_released->setObjectName(QStringLiteral("released-%1").arg(++generation));
}

} // namespace platform
