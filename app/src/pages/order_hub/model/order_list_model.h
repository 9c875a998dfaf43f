#pragma once

#include "pages/order_hub/model/pos_track_mapper.h"
#include "server/dto/enums/order_status_filter_id.h"
#include "server/dto/order.h"
#include "server/dto/order_filter_criteria.h"
#include "server/dto/order_status_filter.h"
#include "utils/money.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One active filter chip of the list.
struct PosTrackFilterChip
{
    QString label;
    std::function<void()> onRemove;
};

// Everything the tracking list view shows, worked out from the hub's state at every build.
struct PosTrackListModel
{
    QList<PosTrackTab> tabs;
    bool tabsEnabled = true; // false while a new tab loads
    bool tabLoading = false;
    int activeFilterCount = 0;
    QList<PosTrackFilterChip> filterChips;
    bool canClearFilters = false;
    QList<PosTrackRow> rows;
    QString emptyTitle;
    std::optional<QString> emptyHint;
    std::optional<QString> searchSummary;
    QString footerStatus;
    std::optional<QString> loadMoreLabel;
    bool canLoadMore = false;
    bool loadingMore = false;
    std::optional<QString> errorText;
    bool showCompleteAll = false;
    bool completingAll = false; // its run is under way: the button is busy
    int selectedCount = 0;
    std::optional<QString> bulkActionLabel;
};

// The hub's state as the order list reads it (the page's names).
struct OrderListInputs
{
    std::optional<QString> selectedOrderId;
    std::optional<Order> selectedOrder;
    QList<Order> selectedOrders;
    QList<QString> selectedOrderIds;
    QList<OrderStatusFilter> statusFilters;
    QList<Order> orders;
    OrderStatusFilterId currentTab = OrderStatusFilterId::pending;
    bool isSwitchingTab = false;
    OrderFilterCriteria filterCriteria;
    QString searchText;
    std::optional<QString> nextPageQuery;
    bool isLoading = false;
    bool loadFailed = false;
    bool completingAll = false;
    QHash<QString, QString> orderSourceNames;
    QString currencySymbol = money::kDefaultSymbol;
    // Filter changes (a chip's removal, clearing all) go here.
    std::function<void(OrderFilterCriteria)> onFiltersChanged;
};

// The order list's rules: search, texts, labels and when to ask for the next page.
namespace order_list {

// The loaded orders that match the search, in their order.
QList<Order> applySearch(const QList<Order> &orders, const QString &searchText);
bool isSearching(const QString &searchText);
// The lower-cased name of the current tab; none when the tabs do not list it.
std::optional<QString> tabName(const QList<OrderStatusFilter> &filters, OrderStatusFilterId tab);
std::optional<QString> bulkActionLabel(const OrderListInputs &in);
// The model of the tracking list view; `searched` is applySearch of the inputs.
PosTrackListModel build(const OrderListInputs &in, const QList<Order> &searched);
// Whether the list may ask for the next page now (a cursor, nothing loading, no failure).
bool mayAutoLoad(const OrderListInputs &in);
// The list's rows all fit: ask again unless the list is empty or a search is typed.
bool mayLoadWhenAllFit(const OrderListInputs &in, qsizetype searchedCount);

} // namespace order_list
