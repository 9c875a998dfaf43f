#pragma once

#include "services/payment_lifecycle.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

class VivaAppRefund;
class VivaAppSale;

namespace platform {
class VivaAppChannel;
}

// The till's link to the Viva payment app on the same device, over the "viva_app" channel; one
// per process. On a platform without the channel every call answers at once with its no-app
// answer (not installed, no result, nothing brought forward); the lifecycle events are still
// announced. No call fails towards its caller: a channel failure is logged and counts as no
// answer.
class VivaAppBridge
{
public:
    static constexpr std::chrono::milliseconds kReturnDelay { 1500 };
    static constexpr std::chrono::milliseconds kSaleLimit { 200000 };
    static constexpr std::chrono::milliseconds kRefundLimit { 120000 };
    static constexpr std::chrono::milliseconds kDetailsLimit { 15000 };

    // None: this machine's channel. `timers` run the return to the till and the time limits.
    explicit VivaAppBridge(std::shared_ptr<platform::VivaAppChannel> channel = {},
        std::shared_ptr<Timers> timers = {});
    ~VivaAppBridge();

    bool isSupported() const { return m_supported; }
    std::chrono::milliseconds delay() const { return kReturnDelay; }
    PaymentLifecycleStream &paymentLifecycle() { return m_lifecycle; }

    // A card session on the Viva terminal began: announces `awaitingTap` (unless not shown on the
    // display), then brings the app forward.
    QCoro::Task<void> sessionStarted(std::optional<double> amount, bool showOnDisplay = true);
    // Announces `approved`, or `declined` when there is a decline message; then, when the app
    // was brought forward, the till takes the front back after the return delay.
    void sessionEnded(bool approved = false, std::optional<QString> declineMessage = {});
    QCoro::Task<void> bringVivaForward();
    QCoro::Task<void> returnToPos();
    QCoro::Task<bool> appInstalled();
    QCoro::Task<void> askToReturnOverViva();

    // A sale handed to the Viva app: its result map, or none.
    QCoro::Task<std::optional<QMap<QString, QString>>> sale(VivaAppSale sale);
    // An app-route sale ended without an approval seen on the server: `approved` or `declined`
    // (with the message, also when there is none).
    void appSaleEnded(bool approved = false, std::optional<QString> declineMessage = {});
    QCoro::Task<std::optional<QMap<QString, QString>>> refund(VivaAppRefund refund);
    QCoro::Task<std::optional<QMap<QString, QString>>> transactionDetails(
        QString clientTransactionId);
    // Sends the method within the limit: the answer as texts (entries without a value dropped),
    // or none (unsupported, no answer in time, not a map, or a failure, which is logged).
    QCoro::Task<std::optional<QMap<QString, QString>>> request(
        QString method, QVariantMap arguments, std::chrono::milliseconds limit);

private:
    void emitEvent(PaymentLifecycleEvent event);

    std::shared_ptr<platform::VivaAppChannel> m_channel;
    std::shared_ptr<Timers> m_timers;
    bool m_supported = false;
    bool m_broughtForward = false;
    Timers::Handle m_returnTimer;
    PaymentLifecycleStream m_lifecycle;
};
