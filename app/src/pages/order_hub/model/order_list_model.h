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
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

// One active filter chip of the list.
struct PosTrackFilterChip
{
    QString label;
    std::function<void()> onRemove;
};

// The rows of the order list, each mapped from its order when it is first read. A tab may hold
// thousands of loaded orders while a screenful of rows is built, so a build maps only the rows
// that are read; every row is mapped against the same reading of the clock, taken at the build.
class PosTrackRows
{
public:
    // What the rows are mapped from.
    struct Source
    {
        QList<Order> orders;
        QString currencySymbol;
        QList<QString> selectedOrderIds;
        std::optional<QString> openOrderId;
    };

    PosTrackRows() = default;
    explicit PosTrackRows(Source source);

    qsizetype size() const { return d ? d->source.orders.size() : 0; }
    bool isEmpty() const { return size() == 0; }
    // The row's order id, without mapping the row.
    const QString &id(qsizetype i) const { return d->source.orders.at(i).id; }
    const PosTrackRow &at(qsizetype i) const;
    const PosTrackRow &operator[](qsizetype i) const { return at(i); }
    // The row, or an empty row past the end.
    PosTrackRow value(qsizetype i) const { return i >= 0 && i < size() ? at(i) : PosTrackRow {}; }

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PosTrackRow;
        using difference_type = qsizetype;
        using pointer = const PosTrackRow *;
        using reference = const PosTrackRow &;
        const_iterator(const PosTrackRows *rows, qsizetype i)
            : m_rows(rows)
            , m_i(i)
        { }
        reference operator*() const { return m_rows->at(m_i); }
        pointer operator->() const { return &m_rows->at(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator &o) const { return m_i == o.m_i; }

    private:
        const PosTrackRows *m_rows;
        qsizetype m_i;
    };
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, size() }; }

private:
    struct Data
    {
        Source source;
        PosTrackMapper::LocalTimes local;
        QDateTime now;
        std::vector<std::unique_ptr<PosTrackRow>> rows;
    };
    std::shared_ptr<Data> d;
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
    PosTrackRows rows;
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
