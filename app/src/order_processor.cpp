/*
 * Keeps order processing going through timers, subscriptions and reconnection. start sets up the
 * poll and kitchen timers and the listeners, then opens the feed; stop takes these down and is
 * also the first step of start. A feed that ends leads through handleLostConnection to a delayed
 * startConnection, while a connected status resets the attempt count and runs processOrders. The
 * last status and the attempt count together set the next poll delay, so polling is rarest while
 * the channel works. Code that resumes after a wait checks a weak pointer to m_alive before it
 * touches the engine.
 */
#include "order_processor.h"

#include "order_processor/order_processor_reports.h"
#include "order_processor/reconcile_pass.h"

#include "cache/cache_order_service.h"
#include "cache/cached_order_feed.h"
#include "config/app_config.h"
#include "peripheral/print_manager.h"
#include "server/dto/requests/update_order_request.h"
#include "server/dto/terminal_details.h"
#include "services/terminal_settings_safety.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include <QTimer>

#include <coroutine>

using namespace std::chrono_literals;
using utils::logError;
using utils::LogErrorOptions;

namespace {

// Suspends until the timer runs the resumption.
struct TimerAwaiter
{
    // Only a reference, so whoever awaits must keep the timers alive until the resumption.
    Timers &timers;
    std::chrono::milliseconds delay;
    // Kept in the awaiter, which lives in the suspended coroutine's frame, so the timer is held
    // for as long as the wait lasts.
    Timers::Handle handle;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        handle = timers.after(delay, [h] { h.resume(); });
    }
    void await_resume() const noexcept { }
};

} // namespace

OrderProcessor::OrderProcessor(std::shared_ptr<CacheOrderService> cache,
    std::shared_ptr<AppConfig> config, std::shared_ptr<PrintManager> printing,
    std::shared_ptr<Timers> timers, NewOrderFlag newOrderFlag)
    : m_cache(std::move(cache))
    , m_config(std::move(config))
    , m_printing(std::move(printing))
    , m_timers(std::move(timers))
    , m_newOrderFlag(std::move(newOrderFlag))
{ }

// After stop the members are destroyed, m_alive among them, and that is how a coroutine still
// waiting learns that the engine is gone.
OrderProcessor::~OrderProcessor()
{
    stop();
}

OrderProcessor::Period OrderProcessor::reconnectDelay(int attempts)
{
    static constexpr Period table[] = { 5s, 10s, 20s, 30s };
    // Attempts 0, 1, 2 and 3 give 5, 10, 20 and 30 seconds. The clamp keeps the index inside the
    // table, so a tenth attempt also waits 30 seconds.
    return table[std::clamp(attempts, 0, 3)];
}

// A connected channel needs only a check every 300 seconds. Otherwise the delay grows with the
// reconnect attempts: 30 seconds up to 1, 60 seconds for 2 and 3, 120 seconds from 4 on.
OrderProcessor::Period OrderProcessor::pollDelay(ConnectivityStatus lastStatus, int attempts)
{
    if (lastStatus == ConnectivityStatus::connected) {
        return 300s;
    }
    if (attempts <= 1) {
        return 30s;
    }
    return attempts <= 3 ? Period(60s) : Period(120s);
}

OrderProcessor::Period OrderProcessor::confirmRetryDelay(int failures)
{
    return failures <= 1 ? Period(500ms) : Period(1000ms);
}

QCoro::Task<bool> OrderProcessor::pause(Period delay)
{
    // Both are copied into the coroutine's frame because the engine may be destroyed during the
    // wait. After it only these locals are used, never a member.
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<Timers> timers = m_timers;
    // Named first: a temporary owning memory inside co_await is destroyed twice by g++ 12.
    TimerAwaiter wait { *timers, delay, {} };
    co_await wait;
    co_return !alive.expired();
}

std::shared_ptr<TerminalDetails> OrderProcessor::terminal() const
{
    return m_config->terminalDetails();
}

void OrderProcessor::start()
{
    // Without this a second start would run beside the timers, subscriptions and seen orders of
    // the first.
    stop();
    m_stopped = false;
    // Until the channel reports itself connected, polls follow the shorter intervals of a lost
    // one.
    m_lastStatus = ConnectivityStatus::disconnected;
    m_seen.clear();
    startSmartPolling();
    startKitchenTimer();
    m_connectivitySubscription = CacheOrderService::connectivityStatus().listen(
        [this](ConnectivityStatus status) { handleConnectivityStatus(status); });
    m_orderUpdatedSubscription = m_cache->orderUpdated().listen([this](const Order &o) {
        // The label rule first; neither waits for the other.
        processLabelPrintOnUpdate(o);
        processKitchenOnUpdate(o);
    });
    // Opened last, so that the connectivity and order listeners are in place before the channel
    // can report anything.
    startConnection();
}

void OrderProcessor::stop()
{
    m_stopped = true;
    // A reconciliation is given the generation it runs under, so raising the number marks one
    // still under way as belonging to an earlier run.
    ++m_generation;
    m_pollTimer.reset();
    m_kitchenTimer.reset();
    m_channelSubscription = {};
    m_feed.reset();
    m_connectivitySubscription = {};
    m_orderUpdatedSubscription = {};
    m_seen.clear();
    m_heldKioskOrderIds.clear();
}

void OrderProcessor::startConnection()
{
    // The old listener and feed go first, so that reopening never leaves two feeds delivering the
    // same orders.
    m_channelSubscription = {};
    m_feed.reset();
    // A deployment without the push channel runs on polling alone.
    if (!m_config->useWebSockets()) {
        return;
    }
    try {
        m_feed = m_cache->subscribeToOrder();
        m_channelSubscription = m_feed->listen([this](const OrderEvent &event) {
            if (event.kind == OrderEvent::Kind::order) {
                // Started without being awaited. The coroutine takes the order by value, so it
                // does not depend on the event, which is only borrowed for the length of this
                // callback.
                handlePushedOrder(event.order);
            } else if (event.kind == OrderEvent::Kind::end) {
                order_reports::sendWarning(
                    QStringLiteral("WebSocket connection closed"), terminal().get());
                handleLostConnection();
            }
        });
    } catch (...) {
        // No reconnection: the next start opens the channel again.
        const std::exception_ptr error = std::current_exception();
        logError(error, LogErrorOptions().withoutReport());
        order_reports::reportFailure(error, terminal().get(), {},
            { { QStringLiteral("location"), QStringLiteral("startConnection") },
                { QStringLiteral("error"), order_reports::errorText(error) } });
    }
}

void OrderProcessor::handleLostConnection()
{
    // Further losses during the wait are ignored, so there is one pending reconnection and the
    // attempt is counted once.
    if (m_reconnecting) {
        return;
    }
    m_reconnecting = true;
    CacheOrderService::reportConnectionLost();
    // The delay is taken before the count goes up: the first loss waits 5 seconds and is reported
    // as attempt 1, the fourth waits 30 seconds as attempt 4.
    const Period delay = reconnectDelay(m_reconnectAttempts);
    ++m_reconnectAttempts;
    order_reports::sendWarning(
        QStringLiteral("WebSocket connection lost - reconnecting in %1s (attempt %2)")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(delay).count())
            .arg(m_reconnectAttempts),
        terminal().get());
    // Not cancelled by a stop: when the delay ends a stopped engine opens nothing, and one
    // started again meanwhile opens its channel once more.
    m_reconnectWait = m_timers->after(delay, [this] {
        // Cleared before the channel is reopened; otherwise a new loss would be ignored and no
        // further attempt scheduled.
        m_reconnecting = false;
        if (!m_stopped) {
            startConnection();
        }
    });
}

void OrderProcessor::handleConnectivityStatus(ConnectivityStatus status)
{
    if (m_stopped) {
        return;
    }
    m_lastStatus = status;
    if (status == ConnectivityStatus::connected) {
        // The next loss starts again at the shortest delay.
        m_reconnectAttempts = 0;
        // Catches up at once on orders that arrived while the channel was down, instead of leaving
        // them to the next poll.
        processOrders();
    }
}

void OrderProcessor::startSmartPolling()
{
    scheduleNextPoll(kFirstPoll);
}

void OrderProcessor::scheduleNextPoll(Period delay)
{
    // Assigning the handle replaces the earlier one, so a single poll is pending at a time.
    m_pollTimer = m_timers->after(delay, [this] { poll(); });
}

QCoro::Task<void> OrderProcessor::poll()
{
    const std::weak_ptr<int> alive = m_alive;
    // Without a terminal the pass is skipped but the next poll is still scheduled, so a terminal
    // registered later is picked up without a restart.
    if (terminal()) {
        try {
            co_await processOrders();
        } catch (...) {
            logError(std::current_exception(), LogErrorOptions().withoutReport().withoutToast());
        }
    }
    // The order of the tests matters: m_stopped is a member and may be read only once the engine
    // is known to exist.
    if (alive.expired() || m_stopped) {
        co_return;
    }
    const Period next = pollDelay(m_lastStatus, m_reconnectAttempts);
    qCInfo(lcOrders).noquote()
        << QStringLiteral("Next polling interval: %1 seconds (WebSocket status: %2)")
               .arg(std::chrono::duration_cast<std::chrono::seconds>(next).count())
               .arg(connectivityStatusText(m_lastStatus));
    scheduleNextPoll(next);
}

void OrderProcessor::startKitchenTimer()
{
    m_kitchenTimer = m_timers->after(kKitchenPeriod, [this] {
        // Armed again before the pass starts, so neither a slow pass nor a failing one delays the
        // next tick.
        startKitchenTimer();
        kitchenTick();
    });
}

QCoro::Task<void> OrderProcessor::kitchenTick()
{
    // The timer does not await this task, so a failure has to be logged here or it would go
    // unnoticed.
    try {
        co_await processKitchenOrders();
    } catch (...) {
        logError(std::current_exception(), LogErrorOptions().withoutReport().withoutToast());
    }
}

void OrderProcessor::countFailure()
{
    ++m_consecutiveFailures;
}

QVariantMap OrderProcessor::getMetrics() const
{
    // The last success is an empty value until there has been one. The breaker shows as active
    // from the fifth failure in a row. The websocket entry says that a feed is held, not that its
    // last status was connected.
    return { { QStringLiteral("totalProcessedOrders"), m_totalProcessedOrders },
        { QStringLiteral("failedConfirmations"), m_failedConfirmations },
        { QStringLiteral("lastSuccessfulProcessing"),
            m_lastSuccessfulProcessing
                ? QVariant(m_lastSuccessfulProcessing->toLocalTime().toString(Qt::ISODateWithMs))
                : QVariant() },
        { QStringLiteral("consecutiveFailures"), m_consecutiveFailures },
        { QStringLiteral("circuitBreakerActive"), m_consecutiveFailures > 4 },
        { QStringLiteral("websocketActive"), bool(m_feed) },
        { QStringLiteral("pollingActive"), bool(m_pollTimer) } };
}
