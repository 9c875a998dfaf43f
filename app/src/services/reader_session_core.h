#pragma once

#include "services/order_fetcher.h"
#include "services/server_reader_session.h"
#include "utils/timers.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

class CompletionSignal;

// What a reader session is asked to take.
struct ReaderSessionInputs
{
    QString readerId;
    QString orderId;
    std::optional<MinorUnits> legAmount; // none: the whole amount due
    MinorUnits amountDue = 0; // the order's balance when the payment began
    bool isFinalLeg = true;
    bool useAppRoute = false;
};

// The words a kind of reader uses for what every session does alike.
struct ReaderSessionTexts
{
    const char *logPrefix; // "[WisePOS] ", "[Viva] "
    const char *startLog; // "collect failed: ", "sale failed: "
    const char *clearLog; // the log line of a failed clearing cancel
    QString connecting;
    QString waiting;
    QString cancelled; // a confirmed cancel
    QString clearing;
    QString clearFailed;
    QString cancelling;
    QString startFailed; // a start that failed other than over HTTP
    std::optional<QString> busy; // none: the server's own text
    QString checking; // the start request's answer was lost
    QString notStarted; // ... and the reader then showed nothing for the order
    bool timeOut = false; // the session has an overall time-out
};

// What the two server-driven sessions share: the order watch and the polling, the start request
// in flight, the start failures and the lost start, the order read before any retry, the cancel
// with its check, dispose, and the event stream. Each reader adds its start request, its poll
// and its reader calls.
class ReaderSessionCore : public ServerReaderSession,
                          public std::enable_shared_from_this<ReaderSessionCore>
{
public:
    ~ReaderSessionCore() override;

    BroadcastStream<const WiseposPaymentEvent &> &events() override { return m_events; }
    QCoro::Task<void> retry() override;
    QCoro::Task<void> clearReaderAndRetry() override;
    QCoro::Task<void> cancel() override;
    void dispose() override;

    // Runs the first start request; the service calls it once the caller listens.
    void start();

protected:
    ReaderSessionCore(ReaderSessionInputs inputs, BroadcastStream<const Order &> &orderUpdated,
        OrderFetcher fetchOrder, ReaderSessionTiming timing, ReaderSessionTexts texts);

    // The start request (sale, collect) and what follows its answer.
    virtual QCoro::Task<void> attempt() = 0;
    virtual QCoro::Task<void> poll() = 0;
    // The reader's cancel, awaited; failures reach the caller.
    virtual QCoro::Task<void> cancelOnReader() = 0;
    // The reader's cancel, not awaited; a failure is logged with `prefix`.
    virtual void cancelInBackground(const char *prefix) = 0;
    // After a confirmed cancel: true when the order shows nothing paid; a payment found is
    // completed (succeed). A read that fails answers false.
    virtual QCoro::Task<bool> confirmedUnpaid();
    virtual void timedOut() { }
    virtual void onSucceeded() { }
    virtual void onCancelled() { }
    virtual void onDisposed() { }
    virtual void onWatchStarted() { }
    // Whether dispose must clear the reader (the session was not finished).
    virtual bool startedSomething() const { return true; }

    // Marks a start request on its way; `endStart` after its answer, with its failure if any.
    // endStart answers true when the session should go on with the answer.
    void beginStart();
    bool endStart(std::exception_ptr error);
    void startUnknown();
    // In the lost-start state: the reader showed this order's payment running (true) or not.
    void readerSeenWhileUnknown(bool running);
    void watchForResult(bool withTimeout);
    void stopWatching();
    void succeed(const Order &order);
    QCoro::Task<void> succeedWithFetched();
    void cancelled(const QString &message);
    void emitEvent(WiseposPhase phase, std::optional<QString> message, bool busy = false);
    void log(const char *what, std::exception_ptr error) const;
    bool ended() const { return m_finished || m_disposed; }
    static const QString &cancelUncertainText();

    const ReaderSessionInputs m_in;
    BroadcastStream<const Order &> &m_orderUpdated;
    OrderFetcher m_fetchOrder;
    ReaderSessionTiming m_timing;
    const ReaderSessionTexts m_texts;

    bool m_polling = false;
    bool m_finished = false;
    bool m_disposed = false;
    bool m_cancelling = false;
    bool m_uncertain = false;
    bool m_failed = false;
    bool m_busy = false;
    bool m_successSeen = false;
    bool m_startUnknown = false;
    int m_idlePollsWhileUnknown = 0;
    bool m_startInFlight = false;
    std::shared_ptr<CompletionSignal> m_startDone;

    BroadcastStream<const WiseposPaymentEvent &> m_events;
    BroadcastStream<const Order &>::Subscription m_orderSubscription;
    Timers::Handle m_pollTimer;
    Timers::Handle m_noticeTimer;
    Timers::Handle m_timeoutTimer;

    // Reads the order: true when it is settled (the session has succeeded, or ended meanwhile),
    // false when it is not, none when it could not be read.
    QCoro::Task<std::optional<bool>> orderSettledNow();

private:
    QCoro::Task<bool> settledBeforeRetry();
    void armPoll();
};
