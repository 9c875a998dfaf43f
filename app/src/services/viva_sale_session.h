#pragma once

#include "services/reader_session_core.h"

#include <QCoroTask>
#include <QMap>

#include <chrono>
#include <memory>
#include <optional>

class VivaAppBridge;
class VivaTerminalService;
class VivaTerminalStatus;
struct VivaAppResultReport;

// A card sale on a Viva terminal that the back office drives (the cloud route): the server pushes
// the sale to the terminal, the session polls the terminal's status and watches the order. After
// 200 s without an outcome the terminal is cancelled; the sale fails only once the cancel is
// confirmed and the order shows it unpaid.
class VivaSaleSession : public ReaderSessionCore
{
public:
    VivaSaleSession(ReaderSessionInputs inputs, std::shared_ptr<VivaTerminalService> terminals,
        BroadcastStream<const Order &> &orderUpdated, OrderFetcher fetchOrder,
        ReaderSessionTiming timing);

    // The Viva app's result map: approved when its "status" is "success" (any case) and it
    // carries a transaction id.
    static bool approved(const QMap<QString, QString> &result);
    // The last four digits of a card number however it is masked; none with fewer than four.
    static std::optional<QString> last4(const std::optional<QString> &accountNumber);
    // What the server is told about an app result.
    static VivaAppResultReport appResultReport(
        const QString &clientTransactionId, const QMap<QString, QString> &result);
    static QCoro::Task<VivaTerminalStatus> reportAppResult(
        std::shared_ptr<VivaTerminalService> service, QString terminal, QString clientTransactionId,
        QMap<QString, QString> result);

private:
    QCoro::Task<void> attempt() override;
    QCoro::Task<void> poll() override;
    QCoro::Task<void> cancelOnReader() override;
    void cancelInBackground(const char *prefix) override;
    QCoro::Task<bool> confirmedUnpaid() override;
    void timedOut() override;
    void onSucceeded() override;
    bool startedSomething() const override { return m_sessionId || m_startUnknown; }

    QCoro::Task<void> cancelAfterTimeOut();
    bool settled(const VivaTerminalStatus &status, bool sameSession) const;
    bool sameSession(const VivaTerminalStatus &status) const;
    void fail(const QString &message);
    void unconfirmed(std::optional<QString> message);
    void mark(const char *name);
    void reportTiming(const char *outcome);

    std::shared_ptr<VivaTerminalService> m_terminals;
    std::optional<QString> m_sessionId;
    std::chrono::milliseconds m_stopwatchStart { 0 };
    QMap<QString, qint64> m_marks;
};

// Starts card sales on Viva terminals.
class VivaPaymentService
{
public:
    VivaPaymentService(std::shared_ptr<VivaTerminalService> terminals,
        BroadcastStream<const Order &> &orderUpdated, OrderFetcher fetchOrder,
        std::chrono::milliseconds pollInterval, std::shared_ptr<VivaAppBridge> bridge,
        std::chrono::milliseconds timeout)
        : m_terminals(std::move(terminals))
        , m_orderUpdated(orderUpdated)
        , m_fetchOrder(std::move(fetchOrder))
        , m_bridge(std::move(bridge))
    {
        m_timing.pollInterval = pollInterval;
        m_timing.timeout = timeout;
    }

    std::chrono::milliseconds pollInterval() const { return m_timing.pollInterval; }
    std::chrono::milliseconds timeout() const { return m_timing.timeout; }
    void setTiming(ReaderSessionTiming timing) { m_timing = std::move(timing); }

    // The session starts once the caller had the chance to listen (on the next event-loop turn).
    std::shared_ptr<ServerReaderSession> startSale(std::optional<MinorUnits> legAmount,
        bool useAppRoute, bool isFinalLeg, QString orderId, QString readerId, MinorUnits amountDue);

private:
    std::shared_ptr<VivaTerminalService> m_terminals;
    BroadcastStream<const Order &> &m_orderUpdated;
    OrderFetcher m_fetchOrder;
    std::shared_ptr<VivaAppBridge> m_bridge;
    ReaderSessionTiming m_timing;
};
