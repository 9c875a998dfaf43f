#pragma once

#include "cache/async_lock.h"
#include "cache/connectivity_status.h"
#include "order_processor/seen_orders.h"
#include "peripheral/track_receipts_controller.h"
#include "server/dto/order.h"
#include "server/order_feed.h"
#include "utils/broadcast_stream.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class CacheOrderService;
class CachedOrderFeed;
class NewOrderController;
class PrintManager;
class TerminalDetails;

// The live order engine: follows the orders channel (reconnecting on a growing delay), confirms
// orders that arrive unconfirmed, reconciles the scheduled orders on a poll whose interval follows
// the channel's health, fires due orders to the kitchen and prints labels of ready orders. The root
// view keeps the one instance the process uses.
class OrderProcessor
{
public:
    using Period = std::chrono::milliseconds;
    // Finds the new-web-order flag when a web order arrives (null: no flag to raise). The flag
    // belongs to the UI layer, filled after the engine is made, so it is looked up when needed.
    using NewOrderFlag = std::function<std::shared_ptr<NewOrderController>()>;

    OrderProcessor(std::shared_ptr<CacheOrderService> cache, std::shared_ptr<AppConfig> config,
        std::shared_ptr<PrintManager> printing,
        std::shared_ptr<Timers> timers = Timers::eventLoop(), NewOrderFlag newOrderFlag = {});
    ~OrderProcessor();
    OrderProcessor(const OrderProcessor &) = delete;
    OrderProcessor &operator=(const OrderProcessor &) = delete;

    // Stops first, then schedules the first reconciliation, starts the kitchen timer, listens to
    // the cache and opens the channel.
    void start();
    // Cancels the timers and subscriptions; work under way gives up at its next step.
    void stop();
    bool isRunning() const { return !m_stopped; }

    void handleConnectivityStatus(ConnectivityStatus status);
    QVariantMap getMetrics() const;

    // The waits, as the engine uses them.
    static constexpr Period kFirstPoll { 30'000 };
    static constexpr Period kKitchenPeriod { 30'000 };
    static constexpr Period kBreakerPause { 60'000 };
    static Period reconnectDelay(int attempts);
    static Period pollDelay(ConnectivityStatus lastStatus, int reconnectAttempts);
    static Period confirmRetryDelay(int failures);

    // Starts a reconciliation pass or joins the running one.
    QCoro::Task<void> processOrders();
    // One kitchen pass: the documents owed to orders set in the kitchen, then, when the terminal
    // fires orders by itself, the scheduled orders.
    QCoro::Task<void> processKitchenOrders();

private:
    using IsCurrent = std::function<bool()>;

    // False when the engine went away meanwhile: the caller must return at once.
    QCoro::Task<bool> pause(Period delay);
    // Runs `body` as a settings-gate operation, unless the engine went away while the gate held
    // it back.
    template<class Body> QCoro::Task<void> gatedWhileAlive(Body body);
    std::shared_ptr<TerminalDetails> terminal() const;

    void startConnection();
    void handleLostConnection();
    // Schedules the first reconciliation kFirstPoll ahead; each poll schedules the next at an
    // interval that follows the channel's health (pollDelay).
    void startSmartPolling();
    void scheduleNextPoll(Period delay);
    QCoro::Task<void> poll();
    void startKitchenTimer();
    QCoro::Task<void> kitchenTick();

    QCoro::Task<void> handlePushedOrder(Order order);
    QCoro::Task<void> handlePushedOrderLocked(Order order);
    // Raises the new-web-order flag and plays its sound.
    void announceNewWebOrder();
    QCoro::Task<void> confirmOrder(Order order);
    QCoro::Task<void> processCustomerReceipt(Order order, std::shared_ptr<TerminalDetails> t);
    QCoro::Task<void> reconcileOrders(std::shared_ptr<TerminalDetails> t, int generation);

    QCoro::Task<void> maybeFireOrderToKitchen(
        Order order, std::shared_ptr<TerminalDetails> t, IsCurrent isCurrent = {});
    QCoro::Task<void> processKitchenOrder(Order order, std::shared_ptr<TerminalDetails> t);
    // The kitchen ticket and the dispatch slip the terminal prints for an order set in the
    // kitchen, each settling what the order is owed once done. An `owed` ticket prints whatever
    // the automatic switches say.
    QCoro::Task<void> printKitchenDocuments(
        Order order, std::shared_ptr<TerminalDetails> t, QList<PrintType> owed = {});
    // The documents owed to orders set in the kitchen (see PrintManager::owe), except those of
    // orders the scheduled tab still lists to be prepared; answers the orders it tried. Orders
    // not in `listed` are read, and printed only when the server has them in the kitchen.
    QCoro::Task<QSet<QString>> printOwedDocuments(
        QList<Order> listed, std::shared_ptr<TerminalDetails> t);
    static bool shouldHoldUnpaidKioskOrder(const Order &order);
    QCoro::Task<void> processKitchenOnUpdate(Order order);
    QCoro::Task<void> processLabelPrintOnUpdate(Order order);

    void countFailure();

    std::shared_ptr<CacheOrderService> m_cache;
    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<PrintManager> m_printing;
    std::shared_ptr<Timers> m_timers;
    NewOrderFlag m_newOrderFlag;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    Timers::Handle m_pollTimer;
    Timers::Handle m_kitchenTimer;
    Timers::Handle m_reconnectWait;
    std::shared_ptr<CachedOrderFeed> m_feed;
    OrderEventStream::Subscription m_channelSubscription;
    BroadcastStream<ConnectivityStatus>::Subscription m_connectivitySubscription;
    BroadcastStream<const Order &>::Subscription m_orderUpdatedSubscription;

    SeenOrders m_seen;
    QSet<QString> m_heldKioskOrderIds;
    // Orders of which this terminal prints no kitchen ticket (no station of theirs has a
    // printer here): not fetched again to find that out anew.
    QSet<QString> m_noKitchenTicketHere;
    // Web orders whose new-order flag and sound went off in this run: once per order id, kept
    // across stops and starts.
    QSet<QString> m_alarmedOrderIds;
    int m_totalProcessedOrders = 0;
    int m_failedConfirmations = 0;
    std::optional<QDateTime> m_lastSuccessfulProcessing;
    int m_consecutiveFailures = 0;
    // Shared with the sections that hold them, so that a section ending after the engine went
    // away still releases a live lock.
    std::shared_ptr<AsyncLock> m_settingsLock = std::make_shared<AsyncLock>();
    std::shared_ptr<AsyncLock> m_kitchenLock = std::make_shared<AsyncLock>();
    ConnectivityStatus m_lastStatus = ConnectivityStatus::disconnected;
    int m_reconnectAttempts = 0;
    bool m_reconnecting = false;
    bool m_stopped = true;
    int m_generation = 0;
    // The running reconciliation: its generation and those waiting for it to end.
    struct Pass;
    std::shared_ptr<Pass> m_reconcileInFlight;
    int m_reconcileGeneration = -1;
};
