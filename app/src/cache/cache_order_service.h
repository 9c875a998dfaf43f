#pragma once

#include "cache/cached_order_feed.h"
#include "cache/connectivity_status.h"
#include "server/dto/enums/order_status_filter_id.h"
#include "server/dto/order.h"
#include "server/dto/order_filter_criteria.h"
#include "server/dto/requests/create_bulk_payment_request.h"
#include "server/dto/requests/manual_discount_request.h"
#include "server/dto/requests/update_order_request.h"
#include "server/order_service.h"
#include "utils/broadcast_stream.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// The reconciliation walk could not finish (the server sent a page link it had sent before).
class OrderReconciliationException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The terminal's in-memory store of orders and the one door through which order writes reach the
// back office. Orders are kept in one list per order-hub tab, beside a small cache of fully
// detailed orders and the set of tabs changed since they were last read from the server. Every
// order that enters the cache is announced on orderUpdated(); the orders channel's state on
// connectivityStatus().
//
// Each instance keeps its own lists, caches, dirty marks, lock and orderUpdated stream: the program
// makes one and hands it to everyone who reads or writes orders, so two instances never see each
// other's orders. Only the orders channel's state (connectivityStatus and what goes with it) is
// process-wide, as there is one channel. There is no offline queue: a write the server does not
// answer fails to its caller and leaves the cache as it was.
class CacheOrderService
{
public:
    // A tab's stored list, in the order the tabs were first stored.
    using StoredLists = std::vector<std::pair<OrderStatusFilterId, QList<Order>>>;

    // The most detailed orders kept, and the most orders the completed list keeps.
    static constexpr int kDetailCacheLimit = 50;
    static constexpr int kCompletedListLimit = 50;

    static constexpr const char *kRepeatedPageLink
        = "Order reconciliation received a repeated page link";

    // An empty cache over `orders`.
    explicit CacheOrderService(std::shared_ptr<OrderService> orders);
    ~CacheOrderService();
    CacheOrderService(const CacheOrderService &) = delete;
    CacheOrderService &operator=(const CacheOrderService &) = delete;

    // Streams (a listener gets only what is emitted after it subscribed; never closed).
    // Every order after it was stored in this cache's list of its tab.
    BroadcastStream<const Order &> &orderUpdated();
    // The orders channel's state, process-wide.
    static BroadcastStream<ConnectivityStatus> &connectivityStatus();
    // The status last announced; none before the first.
    static std::optional<ConnectivityStatus> lastConnectivityStatus();
    // When the orders channel left the connected state; none while connected or never left.
    static std::optional<QDateTime> disconnectedSince();

    // The one way a connectivity status is announced: `connected` clears the disconnected time,
    // any other status but `unsupported` sets it when it is not set; then the status becomes the
    // last one and goes out on the stream.
    static void emitConnectivity(ConnectivityStatus status);

    // Follows the orders channel: announces `connecting`, then `connected` at the channel's first
    // frame. Each pushed order is stored (and announced) and passed on. A socket failure is
    // announced as `disconnected`; a frame that cannot be read is reported as a data error and
    // changes no status. Neither is passed on: the feed carries orders and its end only. Throws
    // as OrderService::subscribeToOrder does when the channel cannot be opened.
    std::shared_ptr<CachedOrderFeed> subscribeToOrder();
    // The channel was found dead: back to `connecting`.
    static void reportConnectionLost();

    // Reads.
    // The order with this id: a stored copy that carries its cart items, else the detailed copy,
    // else the server's (kept as detailed, neither listed nor announced). `listed` is the copy a
    // screen shows: copies whose order or payment status disagree with it are dropped first.
    QCoro::Task<Order> getOrder(QString orderId, std::optional<Order> listed = std::nullopt);
    // The tab's list: a copy of the stored one when the tab is clean and its list not empty,
    // otherwise the server's first page (merged with what an insert stored meanwhile).
    QCoro::Task<QList<Order>> getOrders(OrderStatusFilterId tab);
    // One server page of the tab (`link` none for the first, which also drops a dirty tab's
    // list); pages are not stored.
    QCoro::Task<QList<Order>> getOrderPage(
        OrderFilterCriteria criteria, std::optional<QString> link, OrderStatusFilterId tab);
    // Every order of every page of the `scheduled` tab, in first-seen order, a later page's copy
    // replacing an earlier one; nothing is stored. A repeated page link fails the walk.
    QCoro::Task<QList<Order>> getOrdersForReconciliation();
    bool isFilterDirty(OrderStatusFilterId tab) const;

    // The stored lists, for the screens that show them.
    const StoredLists &storedOrdersByFilter() const;
    const QList<Order> *storedOrders(OrderStatusFilterId tab) const;
    // The detailed orders, the most recently used last.
    const QList<Order> &detailCache() const;

    // Changes without the server.
    // Stores the order in its status's tab (leaving any other), marks the tabs it entered and
    // left dirty, then announces it. The store goes on when the caller drops the task or this
    // object first.
    QCoro::Task<void> insertOrReplaceOrderInCache(Order order);
    // Drops the tab's stored list; its dirty mark stays.
    void clearStoredOrders(OrderStatusFilterId tab);
    // Drops the order from the detailed orders and every stored list; nothing is announced.
    void evictOrder(const QString &orderId);

    // Writes: the server's answer is stored (and announced) and returned. A failed call changes
    // nothing and announces nothing.
    QCoro::Task<Order> confirm(QString orderId);
    // The answer is also kept as the detailed copy.
    QCoro::Task<Order> updateOrder(QString orderId, UpdateOrderRequest request);
    QCoro::Task<Order> pay(
        qint64 orderId, qint64 paymentMethodId, double amount, OrderPaymentExtras extras = {});
    QCoro::Task<Order> applyDiscount(QString orderId, ManualDiscountRequest request);
    QCoro::Task<Order> removeDiscount(QString orderId);
    // Each answered order is stored in list order.
    QCoro::Task<QList<Order>> createBulkPayment(
        CreateBulkPaymentRequest request, QString requestId = {});

    // The order-list query of a server paging link: its query part (the whole link when it has
    // none) taken apart and written again, so nothing of the link reaches the request as it came.
    // None when the link is not a URI or holds no query item.
    static std::optional<QString> pageQueryOf(const QString &link);

    // Forgets the channel's last status and disconnected time (tests start with no status; each
    // new instance starts with empty lists). Listeners stay subscribed.
    static void resetForTests();

    struct State;

private:
    std::shared_ptr<OrderService> m_orders;
    std::shared_ptr<State> m_state;
};
