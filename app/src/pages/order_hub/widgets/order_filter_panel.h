#pragma once

#include "pages/order_hub/model/pos_filter_popover_model.h"

#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CustomerService;

// The filter popover's panel: "Filter orders" with Clear all, the Type, Source and Payment
// chips, and the apply button. Draws a model; every tap goes to a callback.
class PosFilterPopoverView : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(QString)> toggleType;
        std::function<void(QString)> toggleSource;
        std::function<void(QString)> togglePayment;
        std::function<void()> clearAll;
        std::function<void()> apply;
    };
    static constexpr int kWidth = 360;

    explicit PosFilterPopoverView(QWidget *parent = nullptr);
    void setContent(const PosFilterPopoverModel &model, Actions actions);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The working criteria of the open popover: a copy of the hub's, changed by the chips; only
// the apply button hands them back. Asks for the store's order sources once when made.
class OrderFilterPanel : public QWidget
{
    Q_OBJECT
public:
    OrderFilterPanel(OrderFilterCriteria initialFilters,
        std::function<void(OrderFilterCriteria)> onApply, std::optional<QList<Order>> tabOrders,
        std::shared_ptr<CustomerService> customers, QWidget *parent = nullptr);

    const OrderFilterCriteria &filters() const { return m_filters; }
    // The height its content needs at the popover's width.
    int contentHeight() const;
    // Keeps the panel at its content's height, at most `maxHeight`, as the content changes.
    void setMaxHeight(int maxHeight);
    PosFilterPopoverView *view() const { return m_view; }

    // Where the popover goes: its left edge at the anchor's right edge minus its width, its top
    // 6 below the anchor, both kept 16 inside the screen (left 16 on a screen narrower than 392).
    static QRect placement(const QRect &anchor, const QSize &screen, int contentHeight);

private:
    void redraw();

    OrderFilterCriteria m_filters;
    std::function<void(OrderFilterCriteria)> m_onApply;
    std::optional<QList<Order>> m_tabOrders;
    std::optional<QList<OrderSource>> m_sources;
    bool m_sourcesLoading = true;
    int m_maxHeight = 0;
    PosFilterPopoverView *m_view;
};
