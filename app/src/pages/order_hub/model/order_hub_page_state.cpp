/*
 * Holds the state behind an order list page: loaded orders, status tabs, paging cursor, filters,
 * search text and the current selection. Loads run as detached coroutines on one object, so code
 * that resumes after an await rechecks that the object exists, is still mounted and, for list
 * loads, that its generation is the newest. Cache updates and regained connectivity feed a
 * debounced refresh that rereads as many pages as were loaded, while tab and filter changes start
 * again from the first page. List results go out through publish(), other state through changed().
 * start() must run first, since most operations do nothing until it marks the page mounted.
 */
#include "pages/order_hub/model/order_hub_page_state.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "peripheral/print_manager.h"
#include "peripheral/track_receipts_controller.h"
#include "server/customer_service.h"
#include "server/dto/terminal_details.h"
#include "server/error_texts.h"
#include "server/order_service.h"
#include "services/terminal_settings_safety.h"
#include "utils/log_categories.h"
#include "utils/logging.h"
#include "utils/money.h"

#include <QPointer>
#include <QUrl>

#include <QCoroSignal>

namespace {

QString hubTabText(OrderStatusFilterId tab)
{
    return EnumCodec<OrderStatusFilterId>::text(tab);
}

// The exception type is only known by throwing it again, so the text is taken in the catch
// clauses. The pointer must not be null; the caller checks that first.
QString hubErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The query of the page after `page`; none at the end of the list.
std::optional<QString> hubNextCursor(const QList<Order> &page)
{
    // The link to the following page sits on the last order of a page, so an empty page also means
    // the end of the list.
    if (page.isEmpty() || !page.last().next) {
        return std::nullopt;
    }
    return CacheOrderService::pageQueryOf(*page.last().next);
}

// `into` with each order of `page` replacing the one with its id in place or added at the end.
void hubMergeById(QList<Order> &into, QHash<QString, qsizetype> &index, QList<Order> page)
{
    // `index` maps an order id to its position in `into` and must describe `into` exactly on
    // entry. With [A, B] loaded, a page [B2, C] where B2 has B's id gives [A, B2, C]: B keeps its
    // place and C is added at position 2.
    for (Order &order : page) {
        const auto at = index.constFind(order.id);
        if (at != index.constEnd()) {
            into[*at] = std::move(order);
        } else {
            index.insert(order.id, into.size());
            into.append(std::move(order));
        }
    }
}

// The orders of `loaded` not in `into` yet, added after them in their loaded order.
void hubKeepRest(QList<Order> &into, QHash<QString, qsizetype> &index, const QList<Order> &loaded)
{
    for (const Order &order : loaded) {
        if (!index.contains(order.id)) {
            index.insert(order.id, into.size());
            into.append(order);
        }
    }
}

} // namespace

// Returns at once if the result is already there, otherwise suspends until settled() fires. A
// failed load is thrown again to each waiter, while an empty result means there is no order or
// this object went away during the wait.
QCoro::Task<std::optional<Order>> ViewedOrder::wait()
{
    QPointer<ViewedOrder> self(this);
    if (!m_done) {
        co_await qCoro(this, &ViewedOrder::settled);
    }
    // The object may be destroyed while the coroutine is suspended, so no member may be read
    // before this check.
    if (!self) {
        co_return std::nullopt;
    }
    if (m_error) {
        std::rethrow_exception(m_error);
    }
    // A copy: returning the member itself would move it out for the next waiter.
    co_return std::optional<Order>(m_order);
}

// The result is stored before the signal goes out because waiters resume on it and read the
// members straight away. Setting m_done lets those who come later skip the wait.
void ViewedOrder::settle(std::optional<Order> order, std::exception_ptr error)
{
    m_done = true;
    m_order = std::move(order);
    m_error = std::move(error);
    emit settled();
}

OrderHubPageState::OrderHubPageState(OrderHubServices services, OrderHubUi &ui, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_ui(&ui)
    , m_debouncer(m_services.timers ? m_services.timers : Timers::eventLoop())
    , m_published(OrderHubData::empty())
{
    // The other methods use the cache without a null check, so one is built here when the caller
    // supplied none.
    if (!m_services.orderCache) {
        m_services.orderCache = std::make_shared<CacheOrderService>(m_services.orders);
    }
}

OrderHubPageState::~OrderHubPageState()
{
    dispose();
}

std::shared_ptr<CacheOrderService> OrderHubPageState::cache() const
{
    return m_services.orderCache;
}

void OrderHubPageState::runDetached(QCoro::Task<void> task)
{
    // The task is started without anyone awaiting it, so code run this way has to handle its own
    // errors and check that the page is still there.
    QCoro::connect(std::move(task), this, [] {});
}

void OrderHubPageState::start()
{
    // m_started is not reset by dispose(), so a disposed page cannot be started again.
    if (m_started) {
        return;
    }
    m_started = true;
    m_mounted = true;
    if (m_services.config) {
        m_services.config->settingsSafety().registerCheck(
            this, [this] { return isBusyForSettings(); });
    }
    m_orderHubDataSubscription = m_services.orderCache->orderUpdated().listen([this](
                                                                                  const Order &o) {
        if (!m_mounted) {
            return;
        }
        // An update leads to a refresh only when the cache reports the tab on show as dirty;
        // otherwise it is just logged.
        const bool dirty = m_services.orderCache->isFilterDirty(m_currentTab);
        qCInfo(lcOrders).noquote() << QStringLiteral(
            "\U0001F514 [ORDER HUB] Received orderUpdated event for order %1. Current filter: %2, "
            "relevant: %3")
                                          .arg(o.id, hubTabText(m_currentTab),
                                              dirty ? QStringLiteral("true")
                                                    : QStringLiteral("false"));
        if (dirty) {
            scheduleRefresh();
        }
    });
    m_connectivitySubscription
        = CacheOrderService::connectivityStatus().listen([this](ConnectivityStatus status) {
              if (m_mounted && status == ConnectivityStatus::connected) {
                  scheduleRefresh();
              }
          });
    runDetached(refreshOrderHubData(true));
    runDetached(loadSourceMetadata());
}

void OrderHubPageState::dispose()
{
    // Makes a second call harmless, such as the destructor's after an explicit dispose, and skips
    // the teardown if start() never ran.
    if (!m_mounted) {
        return;
    }
    m_mounted = false;
    if (m_services.config) {
        m_services.config->settingsSafety().unregister(this);
    }
    m_orderHubDataSubscription.cancel();
    m_connectivitySubscription.cancel();
    // Drops a waiting refresh or search, so neither fires on a page that is no longer mounted.
    m_debouncer.cancelAll();
}

void OrderHubPageState::scheduleRefresh()
{
    const QPointer<OrderHubPageState> self(this);
    // All triggers share one key, so a burst of updates ends in a single refresh after the delay.
    m_debouncer.debounce(kRefreshKey, kRefreshDelay, [self] {
        if (!self || !self->m_mounted) {
            return;
        }
        self->runDetached(self->followChanges());
    });
}

QCoro::Task<void> OrderHubPageState::followChanges()
{
    // Changes announced while a refresh reads the loaded pages make one more refresh after it:
    // starting again at each would let steady pushes keep every refresh from ending.
    if (m_followingChanges) {
        m_changedAgain = true;
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    m_followingChanges = true;
    do {
        // Cleared before the refresh, not after, so that a change announced while it runs is still
        // seen by the loop condition.
        m_changedAgain = false;
        co_await refreshOrderHubData(false);
    } while (self && m_mounted && m_changedAgain);
    // The page may have been destroyed during the refresh. The loop condition tests self first for
    // the same reason.
    if (self) {
        m_followingChanges = false;
    }
}

QString OrderHubPageState::currencySymbol() const
{
    return money::symbolOr(m_services.config ? m_services.config->currencySymbol() : std::nullopt);
}

void OrderHubPageState::publish(std::variant<OrderHubData, std::exception_ptr> value)
{
    m_published = std::move(value);
    emit publishedChanged();
}

OrderHubData OrderHubPageState::shownData() const
{
    // After a failed load the published value holds an exception, and callers then get empty data
    // instead.
    if (const auto *data = std::get_if<OrderHubData>(&m_published)) {
        return *data;
    }
    return OrderHubData::empty();
}

// --- Loading ------------------------------------------------------------------------------------

QCoro::Task<void> OrderHubPageState::refreshOrderHubData(bool reset)
{
    // Raising the generation makes fetches already under way drop their results. With reset the
    // list is emptied and one page is read; without it the shown orders stay and the loaded depth
    // is read again, so 3 loaded pages lead to a fetch of 3.
    if (!m_mounted) {
        co_return;
    }
    ++m_loadGeneration;
    m_nextPageQuery.reset();
    if (reset) {
        m_orders.clear();
        m_loadedPages = 0;
        // The tabs are kept while the orders are emptied, so the tab bar stays in place during
        // loading.
        publish(OrderHubData { {}, m_statusFilters });
        m_services.orderCache->clearStoredOrders(m_currentTab);
    }
    co_await fetchOrderPage(false, std::max(1, m_loadedPages));
}

QCoro::Task<void> OrderHubPageState::fetchOrderPage(bool append, int pages)
{
    const QPointer<OrderHubPageState> self(this);
    const int generation = m_loadGeneration;
    // Has to be checked after an await before members are touched: the page may be gone, disposed
    // or already on a newer load.
    const auto isCurrent = [&self, generation] {
        return self && self->m_mounted && self->m_loadGeneration == generation;
    };
    std::optional<QString> cursor = append ? m_nextPageQuery : std::nullopt;
    m_isLoading = true;
    m_loadFailed = false;
    emit changed();

    std::optional<QCoro::Task<QList<OrderStatusFilter>>> filtersRequest;
    // The tabs are requested before the first page is awaited, so the two requests can overlap. An
    // append reuses the tabs it already has.
    if (!append) {
        filtersRequest.emplace(m_services.orders->getStatusFilters());
    }
    // Local copies keep every page of this run on the same query, even if the filters or tab
    // change meanwhile or the page is destroyed.
    const std::shared_ptr<CacheOrderService> orders = cache();
    const OrderFilterCriteria criteria = m_filterCriteria;
    const OrderStatusFilterId tab = m_currentTab;
    std::exception_ptr failure;
    QList<Order> page;
    QList<OrderStatusFilter> tabs;
    try {
        // The first page and the tabs share one try block, so a failure of either fails the whole
        // load.
        page = co_await orders->getOrderPage(criteria, cursor, tab);
        if (filtersRequest) {
            tabs = co_await std::move(*filtersRequest);
        } else if (self) {
            tabs = m_statusFilters;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && !append && pages > 1 && isCurrent()) {
        // The first page shows at once, ahead of the rest as loaded: its changes (the orders due
        // first, a new order) are not held back while the later pages are read again.
        QList<Order> early;
        QHash<QString, qsizetype> index;
        // With [A, B, C, D] loaded and a new first page [N, A], this shows [N, A, B, C, D].
        hubMergeById(early, index, page);
        hubKeepRest(early, index, m_orders);
        m_orders = std::move(early);
        m_statusFilters = tabs;
        publish(OrderHubData { m_orders, m_statusFilters });
    }
    // Reading the loaded pages again: the first page's links lead on, one page at a time. A
    // later page that fails keeps what is loaded and leaves its cursor for Retry.
    QList<QList<Order>> later;
    std::optional<QString> next = failure ? std::nullopt : hubNextCursor(page);
    std::exception_ptr laterFailure;
    // With pages = 3 the loop reads at most two more, stopping once 1 + 2 reaches 3. It ends
    // sooner if the list runs out, a page links to itself or a newer load takes over.
    while (!failure && !laterFailure && 1 + later.size() < pages && next && next != cursor
        && isCurrent()) {
        // Moved on before the request, so that after a failure the cursor points at the page that
        // could not be read.
        cursor = next;
        try {
            QList<Order> more = co_await orders->getOrderPage(criteria, cursor, tab);
            next = hubNextCursor(more);
            later.append(std::move(more));
        } catch (...) {
            laterFailure = std::current_exception();
        }
    }
    for (const std::exception_ptr &error : { failure, laterFailure }) {
        if (error) {
            utils::logError(error,
                utils::LogErrorOptions().withoutToast().withHint(
                    { { QStringLiteral("location"), QStringLiteral("_refreshOrderHubData") },
                        { QStringLiteral("error"), hubErrorText(error) } }));
        }
    }
    // A superseded load leaves without clearing m_isLoading, because that flag now belongs to the
    // load that replaced it. Its errors have been logged above all the same.
    if (!isCurrent()) {
        co_return;
    }
    if (failure) {
        m_loadFailed = true;
        // A failed append leaves the published list and m_nextPageQuery as they were, so the same
        // page can be asked for again. A failed refresh publishes the error in place of the list.
        if (!append) {
            publish(failure);
        }
    } else {
        QList<Order> merged = append ? m_orders : QList<Order>();
        QHash<QString, qsizetype> index;
        index.reserve(merged.size() + page.size() * (1 + later.size()));
        // An append merges into the loaded orders, so their positions must be indexed first or
        // repeated orders would be added twice.
        for (qsizetype i = 0; i < merged.size(); ++i) {
            index.insert(merged[i].id, i);
        }
        hubMergeById(merged, index, std::move(page));
        for (QList<Order> &more : later) {
            hubMergeById(merged, index, std::move(more));
        }
        if (laterFailure) {
            // The orders loaded before that were not read again stay after those that were.
            hubKeepRest(merged, index, m_orders);
            m_loadFailed = true;
            m_nextPageQuery = cursor;
            // The former depth is kept, so the next refresh tries again for all those pages and
            // not just the ones that succeeded.
            m_loadedPages = pages;
        } else {
            // An empty link or one leading back to the page just read counts as the end of the
            // list. The depth follows what was really read: a refresh asked for 3 pages that finds
            // only 2 records 2.
            m_nextPageQuery = next && !next->isEmpty() && next != cursor ? next : std::nullopt;
            m_loadedPages = append ? m_loadedPages + 1 : int(1 + later.size());
        }
        m_orders = std::move(merged);
        m_statusFilters = std::move(tabs);
        publish(OrderHubData { m_orders, m_statusFilters });
        settleRefundsFoundInList();
    }
    m_isLoading = false;
    m_isSwitchingTab = false;
    emit changed();
}

QCoro::Task<void> OrderHubPageState::loadMoreOrders()
{
    // The loading check stops two appends from reading the same cursor. An append does not raise
    // the generation, so a refresh started meanwhile discards it.
    if (!m_mounted || m_isLoading || !m_nextPageQuery) {
        co_return;
    }
    co_await fetchOrderPage(true);
}

void OrderHubPageState::requestMore(const std::optional<QString> &cursor)
{
    // The caller passes the cursor it was showing. If a refresh or another page has changed it
    // since, the request is out of date and is ignored.
    if (cursor && cursor == m_nextPageQuery) {
        runDetached(loadMoreOrders());
    }
}

QCoro::Task<void> OrderHubPageState::onOrderTypeChange(OrderStatusFilterId tab)
{
    if (!m_mounted) {
        co_return;
    }
    // The tab must be set before the refresh, which clears the stored orders of m_currentTab and
    // fetches for it.
    m_currentTab = tab;
    m_isSwitchingTab = true;
    m_nextPageQuery.reset();
    emit changed();
    co_await refreshOrderHubData(true);
}

void OrderHubPageState::setFilters(OrderFilterCriteria criteria)
{
    if (!m_mounted) {
        return;
    }
    m_filterCriteria = std::move(criteria);
    m_nextPageQuery.reset();
    emit changed();
    runDetached(refreshOrderHubData(true));
}

void OrderHubPageState::onSearch(const QString &text)
{
    // Clearing the search applies at once and cancels the pending change, which would otherwise
    // bring the old text back. Other text waits for typing to pause.
    if (text.isEmpty()) {
        m_debouncer.cancel(kSearchKey);
        if (!m_searchText.isEmpty()) {
            m_searchText.clear();
            emit changed();
        }
        return;
    }
    const QPointer<OrderHubPageState> self(this);
    m_debouncer.debounce(kSearchKey, kSearchDelay, [self, text] {
        if (self && self->m_mounted) {
            self->m_searchText = text;
            emit self->changed();
        }
    });
}

QCoro::Task<void> OrderHubPageState::loadSourceMetadata()
{
    const QPointer<OrderHubPageState> self(this);
    if (!m_services.customers) {
        co_return;
    }
    try {
        const QList<OrderSource> sources = co_await m_services.customers->getOrderSources();
        if (!self || !m_mounted) {
            co_return;
        }
        QHash<QString, QString> names;
        for (const OrderSource &s : sources) {
            names.insert(s.code, s.name);
        }
        m_orderSourceNames = std::move(names);
        emit changed();
    } catch (...) {
        // The list then shows source codes; nothing else depends on the names.
    }
}

// --- Selection ----------------------------------------------------------------------------------

void OrderHubPageState::selectOrder(const QString &orderId, const Order &order)
{
    if (!m_mounted) {
        return;
    }
    // Selecting the same order again keeps its running or finished load and only updates the
    // stored order and group below.
    if (m_selectedOrderId != orderId) {
        auto viewed = std::make_shared<ViewedOrder>(orderId);
        m_viewedOrder = viewed;
        // The load holds no ownership, so once the selection moves on and nobody else keeps the
        // viewed order, its late result is dropped.
        const std::weak_ptr<ViewedOrder> weak = viewed;
        // Everything is passed as parameters, which are copied into the coroutine. Captures would
        // die with the temporary lambda at the first suspension.
        runDetached([](std::shared_ptr<CacheOrderService> c, QString id, Order listed,
                        std::weak_ptr<ViewedOrder> target) -> QCoro::Task<void> {
            std::optional<Order> value;
            std::exception_ptr error;
            try {
                value = co_await c->getOrder(id, listed);
            } catch (...) {
                error = std::current_exception();
            }
            if (const auto v = target.lock()) {
                v->settle(std::move(value), error);
            }
        }(cache(), orderId, order, weak));
    }
    m_selectedOrderId = orderId;
    m_selectedOrder = order;
    m_selectedGroup = order.deliveryGroup;
    emit changed();
}

void OrderHubPageState::addToSelection(const QString &orderId, const Order &order)
{
    m_selectedOrders.append(order);
    m_selectedOrderIds.append(orderId);
    // Orders without a group add nothing here, so positions in m_selectedGroups need not match
    // those in m_selectedOrders.
    if (order.deliveryGroup) {
        m_selectedGroups.append(*order.deliveryGroup);
    }
    emit changed();
}

void OrderHubPageState::clearSelection()
{
    m_selectedOrderIds.clear();
    m_selectedOrderId.reset();
    m_viewedOrder.reset();
    m_selectedGroup.reset();
    m_selectedOrder.reset();
    m_selectedGroups = {};
    m_selectedOrders = {};
    emit changed();
}

// Replaces the viewed order with a fresh, unsettled one, so those who wait on it from now on get
// the new result. The selected order stays on show until the load succeeds.
void OrderHubPageState::reloadViewedOrder()
{
    if (!m_mounted || !m_selectedOrderId) {
        return;
    }
    const QString id = *m_selectedOrderId;
    auto viewed = std::make_shared<ViewedOrder>(id);
    m_viewedOrder = viewed;
    emit changed();
    const QPointer<OrderHubPageState> self(this);
    runDetached([](QPointer<OrderHubPageState> page, std::shared_ptr<CacheOrderService> c,
                    QString id, std::weak_ptr<ViewedOrder> target) -> QCoro::Task<void> {
        std::optional<Order> value;
        std::exception_ptr error;
        try {
            value = co_await c->getOrder(id);
        } catch (...) {
            error = std::current_exception();
        }
        if (const auto v = target.lock()) {
            v->settle(value, error);
        }
        // The selection may have changed during the load, or while settle() resumed its waiters,
        // so both the selected id and the stored order must still match before being overwritten.
        if (value && page && page->m_mounted && page->m_selectedOrderId == id
            && page->m_selectedOrder && page->m_selectedOrder->id == id) {
            page->m_selectedOrder = *value;
            page->m_selectedGroup = value->deliveryGroup;
            emit page->changed();
        }
    }(self, cache(), id, viewed));
}

void OrderHubPageState::invalidateOrder(const QString &orderId)
{
    // Evicted before the reload, so that the reload cannot be answered from the old cached copy.
    m_services.orderCache->evictOrder(orderId);
    if (m_selectedOrderId == orderId) {
        reloadViewedOrder();
    }
}

// Registered with the settings safety in start(). An open order, a multiple selection or a running
// send, payment or refund each count as busy.
bool OrderHubPageState::isBusyForSettings() const
{
    return m_selectedOrderId.has_value() || m_isSending || m_isPaying || m_isRefunding
        || !m_selectedOrders.isEmpty() || !m_selectedGroups.isEmpty();
}

void OrderHubPageState::showDrivers(bool shown)
{
    m_showDrivers = shown;
    emit changed();
    if (shown) {
        runDetached(loadDrivers());
    }
}

std::optional<QString> OrderHubPageState::displayNumberFor(const QString &orderId) const
{
    // Order 1042 gives "#1042". The selected order serves as a fallback because it can be missing
    // from the list, for example after a tab change has emptied it.
    for (const Order &o : m_orders) {
        if (o.id == orderId) {
            return QStringLiteral("#") + QString::number(o.orderId);
        }
    }
    if (m_selectedOrder && m_selectedOrder->id == orderId) {
        return QStringLiteral("#") + QString::number(m_selectedOrder->orderId);
    }
    return std::nullopt;
}
