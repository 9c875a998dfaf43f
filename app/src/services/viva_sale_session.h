#pragma once

#include "services/reader_session_core.h"

#include <QCoroTask>
#include <QMap>

#include <chrono>
#include <memory>
#include <optional>

class VivaAppBridge;
class VivaPendingAppSale;
class VivaTerminalService;
class VivaTerminalStatus;
struct VivaAppResultReport;

// A card sale on a Viva terminal that the back office drives. On the cloud route the server pushes
// the sale to the terminal, the session polls the terminal's status and watches the order. After
// 200 s without an outcome the terminal is cancelled; the sale fails only once the cancel is
// confirmed and the order shows it unpaid. On the app route the server prepares the sale and the
// Viva app on this device takes the card; its result is reported to the server, and an approval
// the server has not confirmed yet is watched, never failed.
class VivaSaleSession : public ReaderSessionCore
{
public:
    // The reads of the order, some seconds apart, that must all show it unpaid before a sale
    // whose terminal another till took is called cancelled.
    static constexpr int kUnpaidReadsAfterTakeover = 3;

    // Without a bridge nothing is told to the Viva app (and the app route cannot run); without
    // `pending` no mark is left while the app holds a sale.
    VivaSaleSession(ReaderSessionInputs inputs, std::shared_ptr<VivaTerminalService> terminals,
        BroadcastStream<const Order &> &orderUpdated, OrderFetcher fetchOrder,
        ReaderSessionTiming timing, std::shared_ptr<VivaAppBridge> bridge = {},
        std::shared_ptr<VivaPendingAppSale> pending = {});

    // On the app route a cancel asked before the app has the sale is honoured once the server
    // answers; while the app holds it, a cancel does nothing.
    QCoro::Task<void> cancel() override;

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
    void onCancelled() override;
    void onDisposed() override;
    bool startedSomething() const override { return m_sessionId || m_startUnknown; }

    // The app route's sale (viva_sale_app_route.cpp).
    QCoro::Task<void> appAttempt();
    QCoro::Task<std::optional<VivaTerminalStatus>> reportUntilDeadline(
        QString clientTransactionId, QMap<QString, QString> result);
    // The status settles this sale: the order is fetched and the sale succeeds (true).
    QCoro::Task<bool> settledNow(VivaTerminalStatus status);
    // One status read after the app gave nothing; true when it settled the sale.
    QCoro::Task<bool> settledAfterSilence();
    QCoro::Task<void> pause(std::chrono::milliseconds delay);
    // The Viva app is told that the cloud-route card session ended.
    void endBridgeSession(bool approved, std::optional<QString> declineMessage = {});

    QCoro::Task<void> cancelAfterTimeOut();
    // Another session showed on the terminal: the order says whether ours was paid. The back
    // office may hear of our approval a moment after the terminal moved on, so one unpaid read
    // is not enough: the order is read again on a timer (and its pushes heard) until it shows
    // the payment, or it has read unpaid kUnpaidReadsAfterTakeover times.
    QCoro::Task<void> terminalTakenByAnother();
    QCoro::Task<void> checkOrderAfterTakeover();
    void armTakeoverCheck();
    bool settled(const VivaTerminalStatus &status, bool sameSession) const;
    bool sameSession(const VivaTerminalStatus &status) const;
    void fail(const QString &message);
    void unconfirmed(std::optional<QString> message);
    void mark(const char *name);
    void reportTiming(const char *outcome);

    std::shared_ptr<VivaTerminalService> m_terminals;
    std::shared_ptr<VivaAppBridge> m_bridge;
    std::shared_ptr<VivaPendingAppSale> m_pending;
    std::optional<QString> m_sessionId;
    bool m_bridgeSessionOpen = false;
    bool m_cancelRequested = false;
    bool m_appSaleInFlight = false;
    bool m_appApproved = false;
    bool m_terminalTaken = false;
    int m_unpaidReadsAfterTakeover = 0;
    Timers::Handle m_takeoverCheck;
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
        std::chrono::milliseconds timeout, std::shared_ptr<VivaPendingAppSale> pending = {})
        : m_terminals(std::move(terminals))
        , m_orderUpdated(orderUpdated)
        , m_fetchOrder(std::move(fetchOrder))
        , m_bridge(std::move(bridge))
        , m_pending(std::move(pending))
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
    std::shared_ptr<VivaPendingAppSale> m_pending;
    ReaderSessionTiming m_timing;
};
