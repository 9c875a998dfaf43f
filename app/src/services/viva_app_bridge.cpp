/*
 * Drives the Viva app through a platform channel and tells listeners how a card payment proceeds.
 * For a session on the terminal, sessionStarted() brings the app to the front and sessionEnded()
 * schedules the way back to the till. Sales, refunds and lookups handed to the app all pass
 * through request(), which races the channel call against a timer and turns the answer into a text
 * map. A result of none means that no usable answer came, not that no money moved.
 */
#include "services/viva_app_bridge.h"

#include "server/dto/viva_terminal.h"
#include "utils/completion_signal.h"
#include "utils/log_categories.h"

#include "platform/viva_app_channel.h"

#include <QCoroSignal>

namespace {

// A channel call against its time limit: whichever ends first decides.
struct VivaAppRace
{
    std::shared_ptr<CompletionSignal> done = std::make_shared<CompletionSignal>();
    // Both this and the failure stay empty when the time limit ends the race, which is how
    // request() recognises a timeout.
    std::optional<QVariant> answer;
    std::exception_ptr failure;
};

QString vivaAppFailure(std::exception_ptr error)
{
    // An exception_ptr can only be looked into by throwing it again.
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void vivaAppLog(const QString &line)
{
    qCWarning(lcCardReader).noquote() << QStringLiteral("[VivaApp] ") + line;
}

// Holds the channel and the race, not the bridge: it may end after the limit has passed.
QCoro::Task<void> vivaAppCall(std::shared_ptr<platform::VivaAppChannel> channel, QString method,
    QVariantMap arguments, std::shared_ptr<VivaAppRace> race)
{
    std::optional<QVariant> answer;
    std::exception_ptr failure;
    try {
        answer = co_await channel->invokeMap(std::move(method), std::move(arguments));
    } catch (...) {
        // request() does not await this task, so the exception has to travel to it through the
        // race.
        failure = std::current_exception();
    }
    // An answer that comes after the limit is dropped, so the outcome request() has settled on
    // cannot change.
    if (!race->done->finished()) {
        race->answer = std::move(answer);
        race->failure = failure;
        race->done->finish();
    }
}

// The app's map with text keys and text values; entries without a value are dropped.
QMap<QString, QString> vivaAppTexts(const QVariantMap &map)
{
    QMap<QString, QString> out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!it.value().isNull() && it.value().isValid()) {
            // Numbers become their text, so 1250 arrives as "1250"; a nested map has no text form
            // and gives an empty string.
            out.insert(it.key(), it.value().toString());
        }
    }
    return out;
}

} // namespace

// Support is asked of the channel once, here, and every later call relies on that answer.
// m_channel must stay declared before m_supported, because members are initialised in the order of
// their declaration.
VivaAppBridge::VivaAppBridge(
    std::shared_ptr<platform::VivaAppChannel> channel, std::shared_ptr<Timers> timers)
    : m_channel(channel ? std::move(channel) : platform::VivaAppChannel::platformChannel())
    , m_timers(timers ? std::move(timers) : Timers::eventLoop())
    , m_supported(m_channel->supported())
{ }

VivaAppBridge::~VivaAppBridge() = default;

void VivaAppBridge::emitEvent(PaymentLifecycleEvent event)
{
    m_lifecycle.add(event);
}

QCoro::Task<void> VivaAppBridge::sessionStarted(std::optional<double> amount, bool showOnDisplay)
{
    // The event goes out before the first await, so the display need not wait for the app to come
    // forward.
    if (showOnDisplay) {
        PaymentLifecycleEvent event;
        event.amount = amount;
        emitEvent(event);
    }
    co_await bringVivaForward();
}

void VivaAppBridge::sessionEnded(bool approved, std::optional<QString> declineMessage)
{
    // An end that is neither approved nor has a message announces nothing; the refund service uses
    // this just to get the till back in front.
    if (approved) {
        emitEvent({ PaymentLifecyclePhase::approved, std::nullopt, std::nullopt, std::nullopt });
    } else if (declineMessage) {
        emitEvent({ PaymentLifecyclePhase::declined, std::nullopt, declineMessage, std::nullopt });
    }
    if (!m_broughtForward) {
        return;
    }
    // The callback captures this, so the handle is kept as a member, where bringVivaForward() can
    // also drop it.
    m_returnTimer = m_timers->after(kReturnDelay, [this] { returnToPos(); });
}

QCoro::Task<void> VivaAppBridge::bringVivaForward()
{
    if (!m_supported) {
        co_return;
    }
    // Drops a return still pending from the session before. Without this, a session begun 1000 ms
    // after the last one ended would lose the front 500 ms later.
    m_returnTimer.reset();
    const std::shared_ptr<platform::VivaAppChannel> channel = m_channel;
    try {
        const std::optional<bool> front
            = co_await channel->invokeBool(QStringLiteral("foreground"));
        // No answer counts as not brought forward, and sessionEnded() then leaves the front as it
        // is.
        m_broughtForward = front.value_or(false);
    } catch (...) {
        vivaAppLog(
            QStringLiteral("foreground failed: ") + vivaAppFailure(std::current_exception()));
        m_broughtForward = false;
    }
}

QCoro::Task<void> VivaAppBridge::returnToPos()
{
    m_broughtForward = false;
    if (!m_supported) {
        co_return;
    }
    // The local copy keeps the channel alive while the call is suspended; nothing after the await
    // touches the bridge.
    const std::shared_ptr<platform::VivaAppChannel> channel = m_channel;
    try {
        co_await channel->invokeBool(QStringLiteral("returnToPos"));
    } catch (...) {
        vivaAppLog(
            QStringLiteral("return to POS failed: ") + vivaAppFailure(std::current_exception()));
    }
}

QCoro::Task<bool> VivaAppBridge::appInstalled()
{
    if (!m_supported) {
        co_return false;
    }
    const std::shared_ptr<platform::VivaAppChannel> channel = m_channel;
    try {
        const std::optional<bool> installed
            = co_await channel->invokeBool(QStringLiteral("appInstalled"));
        co_return installed.value_or(false);
    } catch (...) {
        vivaAppLog(
            QStringLiteral("appInstalled failed: ") + vivaAppFailure(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<void> VivaAppBridge::askToReturnOverViva()
{
    if (!m_supported) {
        co_return;
    }
    const std::shared_ptr<platform::VivaAppChannel> channel = m_channel;
    try {
        co_await channel->invokeBool(QStringLiteral("requestReturnPermission"));
    } catch (...) {
        vivaAppLog(QStringLiteral("permission request failed: ")
            + vivaAppFailure(std::current_exception()));
    }
}

QCoro::Task<std::optional<QMap<QString, QString>>> VivaAppBridge::request(
    QString method, QVariantMap arguments, std::chrono::milliseconds limit)
{
    if (!m_supported) {
        co_return std::nullopt;
    }
    const auto race = std::make_shared<VivaAppRace>();
    const Timers::Handle deadline = m_timers->after(limit, [race] { race->done->finish(); });
    // Started without being awaited, since the wait below must also end when the timer fires. The
    // method is passed as a copy because the log lines still need it.
    vivaAppCall(m_channel, method, std::move(arguments), race);
    // The call may finish before it first suspends. Its signal would then already have been sent,
    // and waiting for it now would miss it.
    if (!race->done->finished()) {
        co_await qCoro(race->done.get(), &CompletionSignal::done);
    }
    if (race->failure) {
        vivaAppLog(method + QStringLiteral(" failed: ") + vivaAppFailure(race->failure));
        co_return std::nullopt;
    }
    if (!race->answer) {
        vivaAppLog(method + QStringLiteral(": no result from Viva"));
        co_return std::nullopt;
    }
    // An answer of another type gives none without a log line, unlike a failure or a timeout.
    if (race->answer->typeId() != QMetaType::QVariantMap) {
        co_return std::nullopt;
    }
    co_return vivaAppTexts(race->answer->toMap());
}

QCoro::Task<std::optional<QMap<QString, QString>>> VivaAppBridge::sale(VivaAppSale sale)
{
    PaymentLifecycleEvent waiting;
    // Listeners get the amount in major units, the app in minor units: 1250 is announced as 12.5
    // and sent as 1250.
    waiting.amount = double(sale.amountMinor) / 100;
    emitEvent(waiting);
    QVariantMap arguments { { QStringLiteral("clientTransactionId"), sale.clientTransactionId },
        { QStringLiteral("amount"), sale.amountMinor } };
    if (sale.customerTrns) {
        arguments.insert(QStringLiteral("customerTrns"), *sale.customerTrns);
    }
    if (sale.isv) {
        static const std::pair<const char *, const char *> kIsvKeys[]
            = { { "amount", "isvAmount" }, { "client_id", "isvClientId" },
                  { "client_secret", "isvClientSecret" }, { "currency_code", "isvCurrencyCode" } };
        // Only keys present in the map are passed on, each under the app's own name: "client_id"
        // becomes "isvClientId".
        for (const auto &[from, to] : kIsvKeys) {
            const auto value = sale.isv->constFind(QLatin1String(from));
            if (value != sale.isv->cend()) {
                arguments.insert(QLatin1String(to), *value);
            }
        }
    }
    // Only the waiting is announced here. The caller has to end it with appSaleEnded() once it
    // knows the outcome.
    co_return co_await request(QStringLiteral("sale"), std::move(arguments), kSaleLimit);
}

void VivaAppBridge::appSaleEnded(bool approved, std::optional<QString> declineMessage)
{
    // Unlike sessionEnded(), this announces a decline even without a message, and it does not
    // schedule a return to the till.
    emitEvent({ approved ? PaymentLifecyclePhase::approved : PaymentLifecyclePhase::declined,
        std::nullopt, approved ? std::nullopt : std::move(declineMessage), std::nullopt });
}

QCoro::Task<std::optional<QMap<QString, QString>>> VivaAppBridge::refund(VivaAppRefund refund)
{
    QVariantMap arguments { { QStringLiteral("clientTransactionId"), refund.clientTransactionId },
        { QStringLiteral("amount"), refund.amountMinor },
        { QStringLiteral("orderCode"), refund.orderCode } };
    co_return co_await request(QStringLiteral("refund"), std::move(arguments), kRefundLimit);
}

QCoro::Task<std::optional<QMap<QString, QString>>> VivaAppBridge::transactionDetails(
    QString clientTransactionId)
{
    // Looks a call up by the id it was sent with, so a sale or refund whose own answer was lost
    // can still be resolved.
    QVariantMap arguments { { QStringLiteral("clientTransactionId"), clientTransactionId } };
    co_return co_await request(
        QStringLiteral("transactionDetails"), std::move(arguments), kDetailsLimit);
}
