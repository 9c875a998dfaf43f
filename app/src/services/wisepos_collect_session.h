#pragma once

#include "services/reader_session_core.h"

#include <memory>
#include <optional>

class StripeTerminalReaderService;

// A card payment on a server-driven Stripe (WisePOS) reader: the server starts the collection,
// the session polls the reader's status and watches the order for being paid. It has no overall
// time-out: it waits for an outcome, staff or the screen.
class WiseposCollectSession : public ReaderSessionCore
{
public:
    WiseposCollectSession(ReaderSessionInputs inputs,
        std::shared_ptr<StripeTerminalReaderService> readers,
        BroadcastStream<const Order &> &orderUpdated, OrderFetcher fetchOrder,
        ReaderSessionTiming timing);

private:
    QCoro::Task<void> attempt() override;
    QCoro::Task<void> poll() override;
    QCoro::Task<void> cancelOnReader() override;
    void cancelInBackground(const char *prefix) override;
    void onWatchStarted() override { m_missingActionPolls = 0; }

    std::shared_ptr<StripeTerminalReaderService> m_readers;
    std::optional<QString> m_paymentIntentId;
    int m_missingActionPolls = 0;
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
