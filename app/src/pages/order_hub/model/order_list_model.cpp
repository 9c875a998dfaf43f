/*
 * Turns the hub's state into what the order list shows: its rows, the texts around them and the
 * rules for loading more. The caller narrows the loaded orders with applySearch first and passes
 * the result to build, which does not search again but words its texts by the search. The
 * order_list functions work from their arguments alone. The lasting data sits in PosTrackRows,
 * whose copies share one block of source orders and mapped rows; build only hands it the orders,
 * and mapping happens later, through at.
 */
#include "pages/order_hub/model/order_list_model.h"

#include "utils/clock.h"

#include <QRegularExpression>

namespace {

bool listIsDelivery(const Order &order)
{
    return knownValue(order.orderType) == OrderType::delivery;
}

} // namespace

PosTrackRows::PosTrackRows(Source source)
    : d(std::make_shared<Data>())
{
    d->source = std::move(source);
    // One reading of the clock and one set of zone lookups for all the rows.
    d->now = d->local(Clock::instance().now());
    // One null slot per order; null means "not mapped yet" to at().
    d->rows.resize(size_t(d->source.orders.size()));
}

// `i` must be within size(). The reference stays good while any copy of these rows lives, since
// the slots are not resized after construction and a mapped row is not replaced.
const PosTrackRow &PosTrackRows::at(qsizetype i) const
{
    std::unique_ptr<PosTrackRow> &row = d->rows.at(size_t(i));
    if (!row) {
        const Order &o = d->source.orders.at(i);
        row = std::make_unique<PosTrackRow>(PosTrackMapper::rowAt(o, d->source.currencySymbol,
            d->source.selectedOrderIds.contains(o.id), d->source.openOrderId == o.id, d->now,
            d->local));
    }
    return *row;
}

namespace order_list {

bool isSearching(const QString &searchText)
{
    return !searchText.trimmed().isEmpty();
}

QList<Order> applySearch(const QList<Order> &orders, const QString &searchText)
{
    if (searchText.isEmpty()) {
        return orders;
    }
    // Blanks alone leave an empty query, which every order id contains, so the whole list comes
    // back, in step with isSearching.
    QString query = searchText.trimmed().toLower();
    static const QRegularExpression numberOnly(QStringLiteral("^#\\d+$"));
    // The hash goes only when digits alone follow it: "#812" becomes "812" and also finds order
    // 1812, while "#a12" keeps its hash.
    if (numberOnly.match(query).hasMatch()) {
        query.remove(0, 1);
    }
    QList<Order> out;
    for (const Order &o : orders) {
        bool match = QString::number(o.orderId).contains(query)
            || (o.remoteDisplayId && o.remoteDisplayId->toLower().contains(query));
        if (!match && o.customer) {
            // Joined with one space so that "ann sm" finds Ann Smith; the trim drops the stray
            // space when either name is missing.
            const QString name = (o.customer->firstName.value_or(QString()) + QLatin1Char(' ')
                + o.customer->lastName.value_or(QString()))
                                     .toLower()
                                     .trimmed();
            match = name.contains(query);
        }
        if (match) {
            out.append(o);
        }
    }
    return out;
}

std::optional<QString> tabName(const QList<OrderStatusFilter> &filters, OrderStatusFilterId tab)
{
    for (const OrderStatusFilter &f : filters) {
        if (f.id == tab) {
            return f.name.toLower();
        }
    }
    return std::nullopt;
}

std::optional<QString> bulkActionLabel(const OrderListInputs &in)
{
    const qsizetype n = in.selectedOrderIds.size();
    if (n >= 1) {
        // Every selected id needs its order at hand and each must be a delivery. Otherwise there
        // is no label, and the open order below is not used instead.
        if (in.selectedOrders.size() != n
            || !std::all_of(in.selectedOrders.begin(), in.selectedOrders.end(), listIsDelivery)) {
            return std::nullopt;
        }
        const QString count
            = QString::number(n) + (n == 1 ? QStringLiteral(" order") : QStringLiteral(" orders"));
        // A locked reason for the drivers leaves only grouping: "Group 3 orders" rather than
        // "Assign driver to 3 orders".
        return PosTrackMapper::driversLockedReason(in.selectedOrders)
            ? QStringLiteral("Group ") + count
            : QStringLiteral("Assign driver to ") + count;
    }
    // Reached only when nothing is ticked, so the label speaks of the open order.
    if (in.selectedOrder && listIsDelivery(*in.selectedOrder)) {
        const std::optional<OrderStatus> s = knownValue(in.selectedOrder->orderStatus);
        return s == OrderStatus::readyToDispatch || s == OrderStatus::assigned
            ? QStringLiteral("Assign driver")
            : QStringLiteral("Group order");
    }
    return std::nullopt;
}

PosTrackListModel build(const OrderListInputs &in, const QList<Order> &searched)
{
    PosTrackListModel m;
    const bool searching = isSearching(in.searchText);
    const std::optional<QString> tab = tabName(in.statusFilters, in.currentTab);

    m.tabs = PosTrackMapper::tabs(in.statusFilters, in.currentTab);
    m.tabsEnabled = !in.isSwitchingTab;
    m.tabLoading = in.isSwitchingTab;
    if (in.filterCriteria.hasActiveFilters()) {
        const auto onChange = in.onFiltersChanged;
        for (const FilterChip &chip : in.filterCriteria.getActiveFilterChips(in.orderSourceNames)) {
            // The chip's callback holds copies, so it can run after `in` is gone. A click passes
            // the criteria returned by remove() to onChange, and does nothing if either is empty.
            const auto remove = chip.onRemove;
            m.filterChips.append({ chip.label, [onChange, remove] {
                                      if (onChange && remove) {
                                          onChange(remove());
                                      }
                                  } });
        }
    }
    m.activeFilterCount = int(m.filterChips.size());
    m.canClearFilters = !m.filterChips.isEmpty();

    m.rows = PosTrackRows({ searched, in.currencySymbol, in.selectedOrderIds, in.selectedOrderId });

    const bool hasNext = in.nextPageQuery.has_value();
    if (searching) {
        if (in.isLoading) {
            m.emptyTitle = QStringLiteral("Loading orders\u2026");
        } else if (!hasNext) {
            // With no further page the search has covered the whole tab; otherwise the title
            // speaks of loaded orders only.
            m.emptyTitle = QStringLiteral("No orders found for \"%1\"").arg(in.searchText);
        } else {
            m.emptyTitle = QStringLiteral("No matches in loaded orders");
        }
        m.emptyHint
            = QStringLiteral("Search only matches orders in the current tab. Try switching tabs.");
    } else {
        m.emptyTitle
            = tab ? QStringLiteral("No %1 orders").arg(*tab) : QStringLiteral("No orders here");
    }
    if (searching && tab && !in.orders.isEmpty()) {
        m.searchSummary = QStringLiteral("Showing %1 of %2 in %3 that match \"%4\" \u00b7 searches "
                                         "loaded orders in this tab only")
                              .arg(searched.size())
                              .arg(in.orders.size())
                              .arg(*tab, in.searchText.trimmed());
    }
    if (searching) {
        m.footerStatus = in.isLoading
            ? QStringLiteral("Loading orders for this tab. Search is not complete.")
            : !hasNext
            ? QStringLiteral("Searching available orders in this tab only.")
            : QStringLiteral("Searching loaded orders only. Load more to search further.");
    } else {
        m.footerStatus = QStringLiteral("Live \u00b7 %1 loaded").arg(searched.size());
    }
    // The label also shows during a first load, when there is no cursor yet.
    if (hasNext || in.isLoading) {
        m.loadMoreLabel = in.isLoading ? QStringLiteral("Loading orders\u2026")
                                       : QStringLiteral("Load more orders");
    }
    // A failed load leaves this true, unlike mayAutoLoad.
    m.canLoadMore = !in.isLoading;
    m.loadingMore = in.isLoading;
    if (in.loadFailed) {
        m.errorText = QStringLiteral("Could not load orders.");
    }
    m.showCompleteAll = in.currentTab == OrderStatusFilterId::pending
        || in.currentTab == OrderStatusFilterId::ready;
    m.completingAll = in.completingAll;
    m.selectedCount = int(in.selectedOrderIds.size());
    m.bulkActionLabel = bulkActionLabel(in);
    return m;
}

bool mayAutoLoad(const OrderListInputs &in)
{
    // A failure stops automatic requests, which would otherwise repeat for as long as loading
    // fails.
    return in.nextPageQuery && !in.isLoading && !in.loadFailed;
}

bool mayLoadWhenAllFit(const OrderListInputs &in, qsizetype searchedCount)
{
    // A search can shrink the list to a few rows that always fit, and asking on each time would
    // page through the entire tab.
    return mayAutoLoad(in) && searchedCount > 0 && !isSearching(in.searchText);
}

} // namespace order_list
