/*
 * Stands between the page and the drawn list. setContent stores what the page gave, narrows the
 * orders by the search, builds the view's model from the result and hands it over with a fresh set
 * of callbacks. The view reports a row only by its id, and withOrder turns that id back into an
 * order from the last search result. Callbacks that hold the guarded pointer read m_actions and
 * m_inputs when they fire, so they follow the latest setContent.
 */
#include "pages/order_hub/widgets/order_list.h"

#include "pages/order_hub/widgets/pos_track_list_view.h"
#include "shared/components/view_utils.h"

#include <QHBoxLayout>
#include <QPointer>

OrderList::OrderList(QWidget *parent)
    : QWidget(parent)
    , m_view(new PosTrackListView(this))
{
    setObjectName(QStringLiteral("orderList"));
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_view);
}

// The action gets a reference into m_searched. If it can lead to another setContent, it has to
// copy the order first, as the taps below do. An id that has left the list since it was drawn runs
// nothing.
void OrderList::withOrder(const QString &id, const std::function<void(const Order &)> &action) const
{
    for (const Order &o : m_searched) {
        if (o.id == id) {
            action(o);
            return;
        }
    }
}

void OrderList::onTrailingTap(const Order &order)
{
    const std::optional<OrderStatus> status = knownValue(order.orderStatus);
    if (knownValue(order.orderType) == OrderType::delivery) {
        // An order without a known status equals none of these four, so a trailing tap on such a
        // delivery does nothing.
        const bool canAssign = status == OrderStatus::toPrepare || status == OrderStatus::inKitchen
            || status == OrderStatus::readyToDispatch || status == OrderStatus::assigned;
        if (!canAssign) {
            return;
        }
        // Selecting renders the page again, which replaces the list's actions and orders: the
        // order is read before, and the assign action after, from what stands then.
        const Order chosen = order;
        view_rebuild::callCopy(m_actions.onSelectOrder, chosen.id, chosen);
        view_rebuild::callCopy(m_actions.onGroupOrAssign);
        return;
    }
    view_rebuild::callCopy(m_actions.onSelectOrder, order.id, order);
}

void OrderList::nearEnd(bool allFit)
{
    // allFit means the list has no scroll range, so scrolling can't ask for more; that case has
    // its own rule, which also looks at how many orders the search left.
    const bool ask = allFit ? order_list::mayLoadWhenAllFit(m_inputs, m_searched.size())
                            : order_list::mayAutoLoad(m_inputs);
    if (ask) {
        view_rebuild::callCopy(m_actions.onLoadMore, m_inputs.nextPageQuery);
    }
}

void OrderList::setContent(OrderListInputs inputs, OrderListActions actions)
{
    m_inputs = std::move(inputs);
    m_actions = std::move(actions);
    m_searched = order_list::applySearch(m_inputs.orders, m_inputs.searchText);
    PosTrackListModel model = order_list::build(m_inputs, m_searched);

    const QPointer<OrderList> self(this);
    PosTrackListActions a;
    a.onTab = [self](QString key) {
        if (!self) {
            return;
        }
        if (const auto id = PosTrackMapper::tabId(key)) {
            view_rebuild::callCopy(self->m_actions.onTabChanged, *id);
        }
    };
    a.onFilters = m_actions.onShowFilters;
    a.onDrivers = m_actions.onOpenDrivers;
    // Clearing sends one empty criteria rather than removing the chips one by one. The callback is
    // copied into the lambda, so it does not depend on this widget.
    if (model.canClearFilters) {
        a.onClearFilters = [f = m_actions.onFiltersChanged] {
            if (f) {
                f(OrderFilterCriteria::empty());
            }
        };
    }
    a.onRowTap = [self](QString id) {
        if (self) {
            self->withOrder(id, [&](const Order &o) {
                const Order chosen = o;
                view_rebuild::callCopy(self->m_actions.onSelectOrder, chosen.id, chosen);
            });
        }
    };
    a.onRowHold = [self](QString id) {
        if (self) {
            self->withOrder(id, [&](const Order &o) {
                if (knownValue(o.orderType) == OrderType::delivery) {
                    const Order chosen = o;
                    view_rebuild::callCopy(self->m_actions.onAddToSelection, chosen.id, chosen);
                }
            });
        }
    };
    a.onTrailingTap = [self](QString id) {
        if (self) {
            self->withOrder(id, [&](const Order &o) { self->onTrailingTap(o); });
        }
    };
    const auto more = [self] {
        if (self) {
            view_rebuild::callCopy(self->m_actions.onLoadMore, self->m_inputs.nextPageQuery);
        }
    };
    // While loading, the callback stays empty, which the view's footer reads as a disabled load
    // button. Retry is set either way.
    if (!m_inputs.isLoading) {
        a.onLoadMore = more;
    }
    a.onRetry = more;
    a.onCompleteAll = m_actions.onCompleteAll;
    a.onClearSelection = m_actions.onClearSelection;
    a.onBulkAction = m_actions.onGroupOrAssign;
    a.onNearEnd = [self](bool allFit) {
        if (self) {
            self->nearEnd(allFit);
        }
    };
    m_view->setContent(std::move(model), std::move(a), PosLayout::of(this));
}
