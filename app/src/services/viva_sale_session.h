#pragma once

#include "services/order_fetcher.h"
#include "services/server_reader_session.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QMap>

#include <chrono>
#include <memory>
#include <optional>

class CompletionSignal;
class VivaAppBridge;
class VivaTerminalService;
class VivaTerminalStatus;
struct VivaAppResultReport;

// A card sale on a Viva terminal that the back office drives (the cloud route): the server pushes
// the sale to the terminal, the session polls the terminal's status and watches the order. After
// 200 s without an outcome the terminal is cancelled; the sale fails only once the cancel is
// confirmed and the order shows it unpaid.
class VivaSaleSession : public ServerReaderSession,
                        public std::enable_shared_from_this<VivaSaleSession>
{
public:
    struct Inputs
    {
        QString readerId; // the Viva terminal's record id
        QString orderId;
        std::optional<MinorUnits> legAmount; // none: the whole amount due
        MinorUnits amountDue = 0; // the order's balance when the sale began
        bool isFinalLeg = true;
        bool useAppRoute = false;
    };

    VivaSaleSession(Inputs inputs, std::shared_ptr<VivaTerminalService> terminals,
        BroadcastStream<const Order &> &orderUpdated, OrderFetcher fetchOrder,
        ReaderSessionTiming timing);
    ~VivaSaleSession() override;

    BroadcastStream<const WiseposPaymentEvent &> &events() override { return m_events; }
    QCoro::Task<void> retry() override;
    QCoro::Task<void> clearReaderAndRetry() override;
    QCoro::Task<void> cancel() override;
    void dispose() override;

    // Runs the first sale; the service calls it once the caller listens.
    void start();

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
    QCoro::Task<void> sale();
    QCoro::Task<void> poll();
    QCoro::Task<void> timedOut();
    QCoro::Task<bool> settledBeforeRetry();
    QCoro::Task<bool> confirmedUnpaid();
    bool settled(const VivaTerminalStatus &status, bool sameSession) const;
    bool sameSession(const VivaTerminalStatus &status) const;
    void saleFailed(std::exception_ptr error);
    void startUnknown();
    void watchForResult(bool withTimeout);
    void armPoll();
    void stopWatching();
    void succeed(const Order &order);
    void fail(const QString &message);
    void cancelled(const QString &message);
    void unconfirmed(std::optional<QString> message);
    void mark(const char *name);
    void reportTiming(const char *outcome);
    void emitEvent(WiseposPhase phase, std::optional<QString> message, bool busy = false);
    bool ended() const { return m_finished || m_disposed; }

    Inputs m_in;
    std::shared_ptr<VivaTerminalService> m_terminals;
    BroadcastStream<const Order &> &m_orderUpdated;
    OrderFetcher m_fetchOrder;
    ReaderSessionTiming m_timing;

    std::optional<QString> m_sessionId;
    bool m_polling = false;
    bool m_finished = false;
    bool m_disposed = false;
    bool m_cancelling = false;
    bool m_uncertain = false;
    bool m_failed = false;
    bool m_busy = false;
    bool m_startUnknown = false; // the sale request's answer was lost
    int m_idlePollsWhileUnknown = 0;
    bool m_saleInFlight = false;
    std::shared_ptr<CompletionSignal> m_saleDone;

    BroadcastStream<const WiseposPaymentEvent &> m_events;
    BroadcastStream<const Order &>::Subscription m_orderSubscription;
    Timers::Handle m_pollTimer;
    Timers::Handle m_noticeTimer;
    Timers::Handle m_timeoutTimer;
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
