#pragma once

#include "pages/order_hub/model/order_list_model.h"

#include <QWidget>

#include <functional>

class PosTrackListView;

// The page's callbacks, by what they do.
struct OrderListActions
{
    std::function<void(QString, Order)> onSelectOrder;
    std::function<void(QString, Order)> onAddToSelection;
    std::function<void()> onCompleteAll; // none: left out
    std::function<void()> onOpenDrivers; // none: left out
    std::function<void()> onClearSelection;
    std::function<void()> onGroupOrAssign; // none: left out
    std::function<void(std::optional<QString>)> onLoadMore;
    std::function<void(OrderStatusFilterId)> onTabChanged;
    std::function<void(OrderFilterCriteria)> onFiltersChanged;
    // Opens the filter popover over the list.
    std::function<void()> onShowFilters;
};

// The hub's list of orders for the current tab: narrows the loaded orders by the search, works
// out every text, maps orders to rows, and turns the view's taps back into the page's callbacks.
// Keeps nothing between builds but what the last build was given.
class OrderList : public QWidget
{
    Q_OBJECT

public:
    explicit OrderList(QWidget *parent = nullptr);

    void setContent(OrderListInputs inputs, OrderListActions actions);
    PosTrackListView *view() const { return m_view; }
    const QList<Order> &searched() const { return m_searched; }

    // Runs the action on the first searched order with that id.
    void withOrder(const QString &id, const std::function<void(const Order &)> &action) const;
    void onTrailingTap(const Order &order);

private:
    void nearEnd(bool allFit);

    PosTrackListView *m_view;
    OrderListInputs m_inputs;
    OrderListActions m_actions;
    QList<Order> m_searched;
};
