#pragma once

#include "server/dto/viva_terminal.h"
#include "services/payment_lifecycle.h"
#include "utils/broadcast_stream.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <chrono>
#include <optional>

// The link to the Viva payment app; one per process, unsupported on this platform.
class VivaAppBridge
{
public:
    VivaAppBridge() = default;

    bool isSupported() const { return false; }
    std::chrono::milliseconds delay() const { return std::chrono::milliseconds(1500); }
    BroadcastStream<const PaymentLifecycleEvent &> &paymentLifecycle() { return m_lifecycle; }

    // The answers of an unsupported bridge: no app is installed, nothing is brought forward and
    // the app never answers a request.
    QCoro::Task<bool> appInstalled() { co_return false; }
    void bringVivaForward() { }
    // A card session ended without an outcome to announce; only a return to the till could
    // follow, and this bridge never left it.
    void sessionEnded() { }
    QCoro::Task<std::optional<QMap<QString, QString>>> refund(VivaAppRefund refund)
    {
        (void)refund;
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QMap<QString, QString>>> transactionDetails(QString transaction)
    {
        (void)transaction;
        co_return std::nullopt;
    }

private:
    BroadcastStream<const PaymentLifecycleEvent &> m_lifecycle;
};
