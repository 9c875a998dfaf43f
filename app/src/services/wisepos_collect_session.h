#pragma once

#include "services/order_fetcher.h"
#include "services/server_reader_session.h"
#include "utils/timers.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class StripeTerminalReaderService;
class TerminalReaderStatus;

// A card payment on a server-driven Stripe (WisePOS) reader: the server starts the collection,
// the session polls the reader's status and watches the order for being paid. It has no overall
// time-out: it waits for an outcome, staff or the screen.
class WiseposCollectSession : public ServerReaderSession,
                              public std::enable_shared_from_this<WiseposCollectSession>
{
public:
    struct Inputs
    {
        QString readerId;
        QString orderId;
        std::optional<MinorUnits> legAmount; // none: the whole amount due
        bool isFinalLeg = true;
        MinorUnits amountDue = 0; // the order's balance when the payment began
    };

    WiseposCollectSession(Inputs inputs, std::shared_ptr<StripeTerminalReaderService> readers,
        BroadcastStream<const Order &> &orderUpdated, OrderFetcher fetchOrder,
        ReaderSessionTiming timing);
    ~WiseposCollectSession() override;

    BroadcastStream<const WiseposPaymentEvent &> &events() override { return m_events; }
    QCoro::Task<void> retry() override;
    QCoro::Task<void> clearReaderAndRetry() override;
    QCoro::Task<void> cancel() override;
    void dispose() override;

    // Runs the first collect; the service calls it once the caller listens.
    void start();

private:
    QCoro::Task<void> collect();
    QCoro::Task<void> poll();
    QCoro::Task<void> succeedWithFetched();
    QCoro::Task<bool> settledBeforeRetry();
    void watchForResult();
    void armPoll();
    void stopWatching();
    void succeed(const Order &order);
    void cancelledRemotely();
    void startUnknown();
    void emitEvent(WiseposPhase phase, std::optional<QString> message, bool busy = false);
    bool ended() const { return m_finished || m_disposed; }
    void cancelInBackground(const char *failurePrefix);

    Inputs m_in;
    std::shared_ptr<StripeTerminalReaderService> m_readers;
    BroadcastStream<const Order &> &m_orderUpdated;
    OrderFetcher m_fetchOrder;
    ReaderSessionTiming m_timing;

    std::optional<QString> m_paymentIntentId;
    bool m_polling = false;
    bool m_finished = false;
    bool m_disposed = false;
    bool m_cancelling = false;
    bool m_uncertain = false;
    bool m_failed = false;
    bool m_busy = false;
    bool m_successSeen = false;
    // The collect request's answer was lost: the reader may have started it.
    bool m_startUnknown = false;
    bool m_collectInFlight = false;
    int m_missingActionPolls = 0;
    int m_idlePollsWhileUnknown = 0;
    std::shared_ptr<class CompletionSignal> m_collectDone;

    BroadcastStream<const WiseposPaymentEvent &> m_events;
    BroadcastStream<const Order &>::Subscription m_orderSubscription;
    Timers::Handle m_pollTimer;
    Timers::Handle m_noticeTimer;
};

// Starts card payments on server-driven Stripe readers.
class WiseposPaymentService
{
public:
    WiseposPaymentService(std::shared_ptr<StripeTerminalReaderService> readers,
        BroadcastStream<const Order &> &orderUpdated, OrderFetcher fetchOrder,
        std::chrono::milliseconds pollInterval)
        : m_readers(std::move(readers))
        , m_orderUpdated(orderUpdated)
        , m_fetchOrder(std::move(fetchOrder))
    {
        m_timing.pollInterval = pollInterval;
    }

    std::chrono::milliseconds pollInterval() const { return m_timing.pollInterval; }
    void setTiming(ReaderSessionTiming timing) { m_timing = std::move(timing); }

    // The session starts once the caller had the chance to listen (on the next event-loop turn).
    std::shared_ptr<ServerReaderSession> startCollect(std::optional<MinorUnits> legAmount,
        bool isFinalLeg, QString orderId, QString readerId, MinorUnits amountDue);

private:
    std::shared_ptr<StripeTerminalReaderService> m_readers;
    BroadcastStream<const Order &> &m_orderUpdated;
    OrderFetcher m_fetchOrder;
    ReaderSessionTiming m_timing;
};
