/*
 * Keeps orders in memory, one list per tab plus a bounded list of detailed copies, in front of an
 * order service that does the real reads and writes. Answers of writes and pushed orders all pass
 * through storeOrder, which moves the order to the tab of its status under an AsyncLock, marks the
 * tabs concerned dirty and then announces it. A dirty mark makes the next getOrders of that tab
 * discard its list and fetch again. The coroutines copy the shared state and service pointers
 * before they first suspend, so they can finish after the cache object is gone. Connectivity is
 * kept apart, in one process-wide state.
 */
#include "cache/cache_order_service.h"

#include "cache/async_lock.h"
#include "server/api_path.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

// Everything one cache keeps.
struct CacheOrderService::State
{
    // A tab without an entry has not been stored, or was dropped; that is different from an entry
    // with an empty list.
    StoredLists lists;
    QList<Order> details; // the most recently used last
    // A mark can outlive its tab's list, since clearStoredOrders drops only the list. Reading the
    // tab's first page removes the mark.
    QSet<OrderStatusFilterId> dirty;
    AsyncLock lock;
    BroadcastStream<const Order &> orderUpdated;
};

namespace {

using Tab = OrderStatusFilterId;

// The orders channel's state: there is one channel per process.
struct ChannelState
{
    BroadcastStream<ConnectivityStatus> connectivity;
    std::optional<ConnectivityStatus> lastConnectivity;
    // The start of the current outage, not the time of the latest status.
    std::optional<QDateTime> disconnectedSince;
};

ChannelState &channel()
{
    static ChannelState kept;
    return kept;
}

using State = CacheOrderService::State;

QString tabName(Tab tab)
{
    return EnumCodec<Tab>::toCode(tab);
}

// Returns null when the tab has no entry. The pointer leads into the vector, so it must not be
// kept across a call that adds or drops a tab, nor across a co_await.
QList<Order> *storedList(State &s, Tab tab)
{
    for (auto &[key, list] : s.lists) {
        if (key == tab) {
            return &list;
        }
    }
    return nullptr;
}

void dropStoredList(State &s, Tab tab)
{
    auto &lists = s.lists;
    lists.erase(std::remove_if(lists.begin(), lists.end(),
                    [tab](const auto &entry) { return entry.first == tab; }),
        lists.end());
}

// The reference is good until another tab is added or dropped, because either can move the
// vector's elements.
QList<Order> &storedListCreated(State &s, Tab tab)
{
    if (QList<Order> *list = storedList(s, tab)) {
        return *list;
    }
    return s.lists.emplace_back(tab, QList<Order>()).second;
}

void markDirty(State &s, Tab tab)
{
    s.dirty.insert(tab);
    qCInfo(lcOrders).noquote() << QStringLiteral("Order cache: %1 marked dirty").arg(tabName(tab));
}

// Earliest due time first; orders without one after all others.
bool dueEarlier(const Order &a, const Order &b)
{
    // Two undated orders compare as equal this way, which the sort and search algorithms require
    // of an ordering.
    if (!a.dueTime) {
        return false;
    }
    return !b.dueTime || *a.dueTime < *b.dueTime;
}

void sortByDueTime(QList<Order> &orders)
{
    // Stable, so orders with the same due time, and the undated ones, keep their relative order.
    std::stable_sort(orders.begin(), orders.end(), dueEarlier);
}

// Adds the order to a list kept sorted by due time. A list stored from a server page may come in
// another order: it is sorted whole then.
void insertSorted(QList<Order> &orders, Order order)
{
    if (std::is_sorted(orders.cbegin(), orders.cend(), dueEarlier)) {
        // The upper bound puts the order behind those with an equal due time. With 12:00, 12:30
        // and an undated order stored, a new 12:30 order goes to index 2, before the undated one.
        const auto at = std::upper_bound(orders.cbegin(), orders.cend(), order, dueEarlier);
        orders.insert(at, std::move(order));
        return;
    }
    orders.append(std::move(order));
    sortByDueTime(orders);
}

// Past the limit the latest dated orders are kept after the undated ones, which are preferred:
// with as many undated orders as the limit, no dated one stays.
void trimCompleted(QList<Order> &orders)
{
    const int limit = CacheOrderService::kCompletedListLimit;
    if (orders.size() <= limit) {
        return;
    }
    QList<Order> dated;
    QList<Order> undated;
    for (Order &order : orders) {
        (order.dueTime ? dated : undated).append(std::move(order));
    }
    // With 48 dated and 5 undated orders and a limit of 50, keepDated is 45: the 3 earliest dated
    // orders go and all 5 undated ones stay. With 60 undated orders the difference is -10, clamped
    // to 0, and the first 50 undated ones remain. Dated before undated also keeps the list in
    // dueEarlier order.
    const qsizetype keepDated = std::clamp<qsizetype>(limit - undated.size(), 0, dated.size());
    QList<Order> kept = dated.sliced(dated.size() - keepDated);
    kept.append(undated.first(limit - keepDated));
    orders = std::move(kept);
}

void forgetDetail(State &s, const QString &orderId)
{
    s.details.removeIf([&orderId](const Order &o) { return o.id == orderId; });
}

// Forgetting before appending keeps one copy per id and moves a used order to the end, so the
// entry removed at the front is the one unused for longest. `order` must not refer to an element
// of the detail list itself, as forgetDetail would remove it before it is appended.
void rememberDetail(State &s, const Order &order)
{
    QList<Order> &details = s.details;
    forgetDetail(s, order.id);
    details.append(order);
    while (details.size() > CacheOrderService::kDetailCacheLimit) {
        details.removeFirst();
    }
}

// Copies of the listed order whose order or payment status differ from it are out of date.
void dropCopiesDisagreeingWith(State &s, const Order &listed)
{
    const auto disagrees = [&listed](const Order &o) {
        return o.id == listed.id
            && (o.paymentStatus != listed.paymentStatus || o.orderStatus != listed.orderStatus);
    };
    s.details.removeIf(disagrees);
    for (auto &[tab, list] : s.lists) {
        // Listed copies without cart items stay even when they disagree: getOrder does not answer
        // from them, so they cannot hide the newer state.
        list.removeIf([&disagrees](const Order &o) { return o.cartItems && disagrees(o); });
    }
}

// A fetched order replaces the stored one with the same id, and stored orders missing from the
// page are kept. Stored A, B merged with fetched B', C gives A, B', C before the sort.
QList<Order> mergedById(QList<Order> stored, const QList<Order> &fetched)
{
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        at.insert(stored.at(i).id, i);
    }
    for (const Order &order : fetched) {
        const auto found = at.constFind(order.id);
        if (found != at.cend()) {
            stored[*found] = order;
        } else {
            // The index is recorded before the append, while size() is still the position the
            // order will get. A duplicate later in the page then replaces this entry.
            at.insert(order.id, stored.size());
            stored.append(order);
        }
    }
    sortByDueTime(stored);
    return stored;
}

// An empty choice leaves its filter unset instead of passing on an empty list.
OrderListFilters listFiltersOf(const OrderFilterCriteria &criteria)
{
    OrderListFilters lists;
    if (!criteria.orderTypes.isEmpty()) {
        lists.orderTypes = criteria.orderTypes.members();
    }
    if (!criteria.orderSourceCodes.isEmpty()) {
        lists.orderSourceCodes = criteria.orderSourceCodes.members();
    }
    if (!criteria.webOrderSourceCodes.isEmpty()) {
        lists.webOrderSourceCodes = criteria.webOrderSourceCodes.members();
    }
    if (!criteria.paymentStatuses.isEmpty()) {
        lists.paymentStatuses = criteria.paymentStatuses.members();
    }
    return lists;
}

// Holds the state it stores into, so that the store finishes (once the lock is free) even when
// its cache goes away meanwhile.
QCoro::Task<void> storeOrder(std::shared_ptr<State> s, Order order)
{
    {
        // The inner block ends the lock before the announcement. Releasing it resumes the next
        // waiter at once, so a waiting read may run before listeners hear of this order.
        const AsyncLock::Guard held = co_await s->lock.acquire();
        forgetDetail(*s, order.id);
        std::optional<Tab> previous;
        for (auto &[tab, list] : s->lists) {
            if (list.removeIf([&order](const Order &o) { return o.id == order.id; }) > 0) {
                // Remembers the tab the order left. An order going from scheduled to completed
                // marks both tabs dirty; one that stays in its tab marks that tab once.
                previous = tab;
            }
        }
        const Tab tab = order_filter::orderStatusFilterIdByStatus(knownValue(order.orderStatus));
        QList<Order> &list = storedListCreated(*s, tab);
        insertSorted(list, order);
        if (tab == Tab::completed) {
            // Trimming may remove the order just inserted, if it is among the earliest dated ones.
            // It is announced all the same.
            trimCompleted(list);
        }
        markDirty(*s, tab);
        if (previous && *previous != tab) {
            markDirty(*s, *previous);
        }
    }
    s->orderUpdated.add(order);
}

// Stores and announces an answered order without making the caller wait for the lock.
void storeAnswer(const std::shared_ptr<State> &s, const Order &order)
{
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    // storeOrder takes the order by value, so the caller's reference need not outlive a wait for
    // the lock.
    storeOrder(s, order);
}

} // namespace

CacheOrderService::CacheOrderService(std::shared_ptr<OrderService> orders)
    : m_orders(std::move(orders))
    , m_state(std::make_shared<State>())
{ }

CacheOrderService::~CacheOrderService() = default;

BroadcastStream<const Order &> &CacheOrderService::orderUpdated()
{
    return m_state->orderUpdated;
}

BroadcastStream<ConnectivityStatus> &CacheOrderService::connectivityStatus()
{
    return channel().connectivity;
}

std::optional<ConnectivityStatus> CacheOrderService::lastConnectivityStatus()
{
    return channel().lastConnectivity;
}

std::optional<QDateTime> CacheOrderService::disconnectedSince()
{
    return channel().disconnectedSince;
}

void CacheOrderService::emitConnectivity(ConnectivityStatus status)
{
    ChannelState &s = channel();
    if (status == ConnectivityStatus::connected) {
        s.disconnectedSince.reset();
    } else if (status != ConnectivityStatus::unsupported && !s.disconnectedSince) {
        // Set only when empty, so the first time stands: connecting at 10:00 and disconnected at
        // 10:02 keep 10:00 until connected clears it.
        s.disconnectedSince = Clock::instance().now();
    }
    // Stored before the stream is told, so a listener that asks for the last status sees the one
    // it was called with.
    s.lastConnectivity = status;
    s.connectivity.add(status);
}

void CacheOrderService::reportConnectionLost()
{
    emitConnectivity(ConnectivityStatus::connecting);
}

std::shared_ptr<CachedOrderFeed> CacheOrderService::subscribeToOrder()
{
    emitConnectivity(ConnectivityStatus::connecting);
    // A weak reference, so that an open feed does not keep the state alive. Orders pushed after
    // the state is gone are not stored.
    const std::weak_ptr<State> weak = m_state;
    return CachedOrderFeed::follow(
        m_orders->subscribeToOrder([] { emitConnectivity(ConnectivityStatus::connected); }),
        [weak](const Order &order) {
            if (const std::shared_ptr<State> s = weak.lock()) {
                storeOrder(s, order);
            }
        });
}

QCoro::Task<Order> CacheOrderService::getOrder(QString orderId, std::optional<Order> listed)
{
    const std::shared_ptr<State> s = m_state;
    if (listed) {
        // Runs before both searches below. If the screen shows an order as paid and the detailed
        // copy says unpaid, that copy goes and the order is fetched again.
        dropCopiesDisagreeingWith(*s, *listed);
    }
    for (const auto &[tab, list] : s->lists) {
        const auto found = std::find_if(
            list.cbegin(), list.cend(), [&orderId](const Order &o) { return o.id == orderId; });
        if (found != list.cend() && found->cartItems) {
            co_return *found;
        }
    }
    const QList<Order> &details = s->details;
    const auto kept = std::find_if(
        details.cbegin(), details.cend(), [&orderId](const Order &o) { return o.id == orderId; });
    if (kept != details.cend()) {
        // A copy is needed here: rememberDetail first removes the entry that `kept` points to.
        const Order order = *kept;
        rememberDetail(*s, order);
        co_return order;
    }
    const std::shared_ptr<OrderService> orders = m_orders;
    const Order fetched = co_await orders->getOrder(orderId);
    rememberDetail(*s, fetched);
    co_return fetched;
}

QCoro::Task<QList<Order>> CacheOrderService::getOrders(OrderStatusFilterId tab)
{
    const std::shared_ptr<State> kept = m_state;
    State &s = *kept;
    std::optional<QList<Order>> copy;
    {
        const AsyncLock::Guard held = co_await s.lock.acquire();
        // The mark is cleared before the fetch, so an insert during the fetch sets it anew and is
        // not lost. If the fetch fails, the tab has no list and the next call fetches again.
        if (s.dirty.remove(tab)) {
            dropStoredList(s, tab);
        } else if (const QList<Order> *stored = storedList(s, tab)) {
            copy = *stored;
        }
    }
    // An empty stored list does not count as a hit, so an empty tab is asked for at each read.
    if (copy && !copy->isEmpty()) {
        qCInfo(lcOrders).noquote()
            << QStringLiteral("Order cache: %1 served from the cache").arg(tabName(tab));
        co_return *copy;
    }
    qCInfo(lcOrders).noquote() << QStringLiteral("Order cache: %1 fetched").arg(tabName(tab));
    const std::shared_ptr<OrderService> orders = m_orders;
    QList<Order> fetched = co_await orders->getOrders(std::nullopt, tab);
    if (!storedList(s, tab)) {
        s.lists.emplace_back(tab, fetched);
        co_return fetched;
    }
    // An insert stored the tab while the page was on its way.
    const AsyncLock::Guard held = co_await s.lock.acquire();
    // The list is looked up again, and created if need be, because it may have been dropped during
    // the wait for the lock. A dirty mark set by the insert stays, so the next read fetches the
    // tab afresh.
    const QList<Order> merged = mergedById(storedListCreated(s, tab), fetched);
    storedListCreated(s, tab) = merged;
    co_return merged;
}

QCoro::Task<QList<Order>> CacheOrderService::getOrderPage(
    OrderFilterCriteria criteria, std::optional<QString> link, OrderStatusFilterId tab)
{
    const std::shared_ptr<State> kept = m_state;
    const std::shared_ptr<OrderService> orders = m_orders;
    State &s = *kept;
    std::optional<QString> query;
    if (link) {
        query = pageQueryOf(*link);
        if (!query) {
            // A link the terminal cannot read leads to no further page.
            co_return QList<Order>();
        }
    } else {
        // Only the first page touches the cache. As the page is not stored, a later getOrders
        // finds no list for a tab dropped here and fetches it.
        const AsyncLock::Guard held = co_await s.lock.acquire();
        if (s.dirty.remove(tab)) {
            dropStoredList(s, tab);
        }
    }
    co_return co_await orders->getOrders(query, tab, listFiltersOf(criteria));
}

QCoro::Task<QList<Order>> CacheOrderService::getOrdersForReconciliation()
{
    const std::shared_ptr<OrderService> service = m_orders;
    std::optional<QString> query;
    QSet<QString> seen;
    QList<Order> orders;
    // Position of each id in `orders`. Pages A, B and then B', C give A, B', C, so an order that
    // shifts between pages while the walk runs is not returned twice.
    QHash<QString, qsizetype> at;
    for (;;) {
        const QList<Order> page = co_await service->getOrders(query, Tab::scheduled);
        for (const Order &order : page) {
            const auto found = at.constFind(order.id);
            if (found != at.cend()) {
                orders[*found] = order;
            } else {
                at.insert(order.id, orders.size());
                orders.append(order);
            }
        }
        // The link to the next page is read from the page's last order. An empty page, a last
        // order without a link and an unreadable link each end the walk normally.
        if (page.isEmpty() || !page.last().next) {
            break;
        }
        query = pageQueryOf(*page.last().next);
        if (!query) {
            break;
        }
        // Compares the rewritten queries, so links that differ only in host or path count as the
        // same. Queries page=2, page=3 and page=2 throw at the third, where the walk would
        // otherwise circle without end.
        if (seen.contains(*query)) {
            throw OrderReconciliationException(kRepeatedPageLink);
        }
        seen.insert(*query);
    }
    co_return orders;
}

bool CacheOrderService::isFilterDirty(OrderStatusFilterId tab) const
{
    return m_state->dirty.contains(tab);
}

const CacheOrderService::StoredLists &CacheOrderService::storedOrdersByFilter() const
{
    return m_state->lists;
}

const QList<Order> *CacheOrderService::storedOrders(OrderStatusFilterId tab) const
{
    return storedList(*m_state, tab);
}

const QList<Order> &CacheOrderService::detailCache() const
{
    return m_state->details;
}

QCoro::Task<void> CacheOrderService::insertOrReplaceOrderInCache(Order order)
{
    // Passes the shared state rather than this object, so the store does not depend on the cache's
    // lifetime.
    return storeOrder(m_state, std::move(order));
}

void CacheOrderService::clearStoredOrders(OrderStatusFilterId tab)
{
    dropStoredList(*m_state, tab);
}

// Takes no lock and sets no dirty mark, so the next read of a clean tab can still be served from
// what remains of its list.
void CacheOrderService::evictOrder(const QString &orderId)
{
    forgetDetail(*m_state, orderId);
    for (auto &[tab, list] : m_state->lists) {
        list.removeIf([&orderId](const Order &o) { return o.id == orderId; });
    }
}

QCoro::Task<Order> CacheOrderService::confirm(QString orderId)
{
    const std::shared_ptr<State> s = m_state;
    const std::shared_ptr<OrderService> orders = m_orders;
    const Order order = co_await orders->confirm(orderId);
    // Reached only with an answer: a failed call throws out of the co_await above and leaves the
    // cache untouched.
    storeAnswer(s, order);
    co_return order;
}

QCoro::Task<Order> CacheOrderService::updateOrder(QString orderId, UpdateOrderRequest request)
{
    const std::shared_ptr<State> s = m_state;
    const std::shared_ptr<OrderService> orders = m_orders;
    const Order order = co_await orders->updateOrder(orderId, std::move(request));
    storeAnswer(s, order);
    // Done after the store, because storeOrder forgets the order's detailed copy and would discard
    // one remembered earlier.
    rememberDetail(*s, order);
    co_return order;
}

QCoro::Task<Order> CacheOrderService::pay(
    qint64 orderId, qint64 paymentMethodId, double amount, OrderPaymentExtras extras)
{
    const std::shared_ptr<State> s = m_state;
    const std::shared_ptr<OrderService> orders = m_orders;
    const Order order = co_await orders->pay(orderId, paymentMethodId, amount, std::move(extras));
    storeAnswer(s, order);
    co_return order;
}

QCoro::Task<Order> CacheOrderService::applyDiscount(QString orderId, ManualDiscountRequest request)
{
    const std::shared_ptr<State> s = m_state;
    const std::shared_ptr<OrderService> orders = m_orders;
    const Order order = co_await orders->manualDiscount(orderId, std::move(request));
    storeAnswer(s, order);
    co_return order;
}

QCoro::Task<Order> CacheOrderService::removeDiscount(QString orderId)
{
    const std::shared_ptr<State> s = m_state;
    const std::shared_ptr<OrderService> orders = m_orders;
    const Order order = co_await orders->removeDiscount(orderId);
    storeAnswer(s, order);
    co_return order;
}

QCoro::Task<QList<Order>> CacheOrderService::createBulkPayment(
    CreateBulkPaymentRequest request, QString requestId)
{
    const std::shared_ptr<State> s = m_state;
    const std::shared_ptr<OrderService> service = m_orders;
    const QList<Order> orders
        = co_await service->createBulkPayment(std::move(request), std::move(requestId));
    // The lock serves waiters in the order they asked, so the orders are stored in the answer's
    // order even when the lock is busy.
    for (const Order &order : orders) {
        storeAnswer(s, order);
    }
    co_return orders;
}

std::optional<QString> CacheOrderService::pageQueryOf(const QString &link)
{
    const QUrl url(link);
    if (!url.isValid()) {
        return std::nullopt;
    }
    // The query is taken still encoded, so that an escaped "&" (%26) inside a value does not split
    // it into two items.
    const QUrlQuery query(url.hasQuery() ? url.query(QUrl::FullyEncoded) : link);
    QStringList items;
    // Decoding before encoding again avoids double escapes: a %20 in a key becomes a space and
    // then %20, not %2520.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // "[]" of list keys ("order_type[]") stays as it is.
        items.append(QString::fromLatin1(QUrl::toPercentEncoding(key, "[]")) + QLatin1Char('=')
            + ApiPath::encoded(value));
    }
    if (items.isEmpty()) {
        return std::nullopt;
    }
    return items.join(QLatin1Char('&'));
}

void CacheOrderService::resetForTests()
{
    ChannelState &s = channel();
    s.lastConnectivity.reset();
    s.disconnectedSince.reset();
}
