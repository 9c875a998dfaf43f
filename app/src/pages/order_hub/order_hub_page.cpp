/*
 * Builds the order hub's widgets once in the constructor and fills them from an OrderHubPageState
 * that start() creates. The state's change signals run render(), which shows the error view, the
 * drivers view or the list with its detail panel. User actions travel the other way: each render
 * hands the views fresh callbacks that call the state, and the state's next signal draws the
 * result. The callbacks hold QPointers, because a view or a running coroutine may still have them
 * after the page or its state is gone.
 */
#include "pages/order_hub/order_hub_page.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "pages/order_hub/drivers/pos_drivers_view.h"
#include "pages/order_hub/model/order_hub_page_state.h"
#include "pages/order_hub/widgets/order_filter_panel.h"
#include "pages/order_hub/widgets/order_list.h"
#include "pages/order_hub/widgets/pos_track_list_view.h"
#include "server/error_texts.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/order_details/order_details.h"
#include "shared/components/order_panel/pos_order_panel_view.h"
#include "shared/components/status_bar_panel.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"
#include "utils/utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The transparent barrier under the filter popover: a tap on it closes the popover.
class PopoverBarrier : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Deletion is deferred because the widget is still handling this event. The filter panel is
    // its child and goes with it. The base handler is not called, so the event stays accepted and
    // the tap does not reach what lies beneath.
    void mousePressEvent(QMouseEvent *) override { deleteLater(); }
};

// Delivery and collection keep their type; table, eat-in and unknown types are all shown in the
// panel as take away.
OrderType hubPanelType(const Order &order)
{
    const std::optional<OrderType> type = knownValue(order.orderType);
    if (type == OrderType::delivery || type == OrderType::collection) {
        return *type;
    }
    return OrderType::takeAway;
}

} // namespace

OrderHubPage::OrderHubPage(HeaderPanelServices headerServices, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("orderHubPage"));
    const QPointer<OrderHubPage> self(this);
    // Copied now because headerServices is moved into the header below, and the status bar at the
    // end still needs it.
    const auto config = headerServices.config;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new HeaderPanel(std::move(headerServices), PosHeaderMode::track, this);
    HeaderPanelSettings settings;
    // Before start() there is no state, so the query is just stored and signalled.
    settings.onOrderSearch = [self](QString text) {
        if (!self) {
            return;
        }
        self->m_orderQuery = text;
        emit self->orderQueryChanged(text);
        if (self->m_state) {
            self->m_state->onSearch(text);
        }
    };
    settings.onShowXZReads = [self](std::optional<Shift>) {
        if (self) {
            PosToast::show(self.data(), kXZReadsOnlyOnCreateOrder);
        }
    };
    m_header->setSettings(std::move(settings));
    layout->addWidget(m_header);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("orderHubBody"));
    layout->addWidget(m_body, 1);

    // Error view.
    m_errorView = new QWidget(m_body);
    m_errorView->setObjectName(QStringLiteral("orderHubError"));
    {
        auto *box = new QVBoxLayout(m_errorView);
        box->addStretch();
        auto *icon = new QLabel(QString(PosIcons::glyph(PosIcon::errorCircle)), m_errorView);
        icon->setFont(PosIcons::font(40));
        QPalette p = icon->palette();
        p.setColor(QPalette::WindowText, PosColors::danger);
        icon->setPalette(p);
        box->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *title = posStyledLabel(
            QStringLiteral("Unable to load orders"), PosText::heading(), m_errorView);
        title->setObjectName(QStringLiteral("orderHubErrorTitle"));
        box->addWidget(title, 0, Qt::AlignHCenter);
        QLabel *text
            = posStyledLabel(QString(), PosText::body().withColor(PosColors::muted), m_errorView);
        // render() looks this label up by name and uses the result unchecked, so the name here and
        // the one there must stay the same.
        text->setObjectName(QStringLiteral("orderHubErrorText"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        box->addWidget(text);
        auto *retry = new PosButton(
            QStringLiteral("Retry"), PosButtonKind::primary, PosButtonSize::md, m_errorView);
        retry->setObjectName(QStringLiteral("orderHubRetry"));
        retry->setLeadingIcon(PosIcon::refresh);
        connect(retry, &PosButton::clicked, this, &OrderHubPage::retry);
        box->addWidget(retry, 0, Qt::AlignHCenter);
        box->addStretch();
    }
    m_body->addWidget(m_errorView);

    // List and detail panel.
    m_listArea = new QWidget(m_body);
    m_listArea->setObjectName(QStringLiteral("orderHubListArea"));
    auto *row = new QHBoxLayout(m_listArea);
    row->setSpacing(12);
    m_list = new OrderList(m_listArea);
    row->addWidget(m_list, 1);
    // Three pages, of which renderDetail() picks one: the order panel, a spinner while the order
    // loads, and a failure text.
    m_detail = new QStackedWidget(m_listArea);
    m_detail->setObjectName(QStringLiteral("orderHubDetail"));
    m_panel = new PosOrderPanelView(m_detail);
    m_detail->addWidget(m_panel);
    m_detailWaiting = new QWidget(m_detail);
    {
        auto *box = new QVBoxLayout(m_detailWaiting);
        box->addWidget(new PosSpinner(28, m_detailWaiting), 0, Qt::AlignCenter);
    }
    m_detail->addWidget(m_detailWaiting);
    m_detailFailure
        = posStyledLabel(QString(), PosText::body().withColor(PosColors::danger), m_detail);
    m_detailFailure->setObjectName(QStringLiteral("orderHubDetailFailure"));
    // The member has a more general type than QLabel. The casts hold because posStyledLabel()
    // returns a QLabel, so nothing else may be stored in it.
    static_cast<QLabel *>(m_detailFailure)->setWordWrap(true);
    static_cast<QLabel *>(m_detailFailure)->setAlignment(Qt::AlignCenter);
    m_detail->addWidget(m_detailFailure);
    row->addWidget(m_detail);
    m_body->addWidget(m_listArea);
    m_driversView = new PosDriversView(m_body);
    m_body->addWidget(m_driversView);
    m_body->setCurrentWidget(m_listArea);

    layout->addWidget(new StatusBarPanel(config, std::nullopt, this));
}

// Takes effect once: with a state in place, a further call returns before touching `parts`. Until
// the first call, render(), retry() and the filter popover do nothing.
void OrderHubPage::start(OrderHubPageParts parts)
{
    if (m_state) {
        return;
    }
    // Has to be read before parts.services is moved into the state below.
    m_config = parts.services.config;
    // Set before the first render(), which leaves out completing all, grouping and failing when
    // there are no dialogs.
    m_dialogs = std::move(parts.dialogs);
    m_refunds = std::move(parts.refunds);
    m_auth = std::move(parts.auth);
    m_shift = std::move(parts.shift);
    // The page is itself the OrderHubUi that the state talks back to.
    OrderHubUi &ui = *this;
    m_state = new OrderHubPageState(std::move(parts.services), ui, this);
    // Connected before the state starts, so no change is missed, and drawn once by hand so the
    // page shows its initial state meanwhile.
    connect(m_state, &OrderHubPageState::changed, this, &OrderHubPage::render);
    connect(m_state, &OrderHubPageState::publishedChanged, this, &OrderHubPage::render);
    render();
    m_state->start();
}

OrderHubPage::~OrderHubPage()
{
    // Disposed here, while the page still exists as the OrderHubUi the state refers to. Later in
    // destruction that reference would point to a partly destroyed object.
    if (m_state) {
        m_state->dispose();
    }
}

void OrderHubPage::retry()
{
    if (!m_state) {
        return;
    }
    // Starts the refresh without waiting for it. The callback is empty because whatever changes is
    // drawn through the state's signals.
    QCoro::connect(m_state->refreshOrderHubData(true), this, [] {});
}

// An error wins over the drivers view, which wins over the list. The early returns mean that a
// hidden view keeps its last content until it is shown again.
void OrderHubPage::render()
{
    if (!m_state) {
        return;
    }
    // Worked out at each render from the current window height: a coefficient of 1.25 gives 12.5,
    // rounded to 13.
    const int margin = qRound(10 * utils::getCoefficient(window()->height()));
    m_listArea->layout()->setContentsMargins(12, 12, margin, 12);
    // published() holds an exception pointer in place of data after a failure.
    if (const auto *error = std::get_if<std::exception_ptr>(&m_state->published())) {
        findChild<QLabel *>(QStringLiteral("orderHubErrorText"))->setText(humanizeError(*error));
        m_body->setCurrentWidget(m_errorView);
        return;
    }
    if (m_state->driversShown()) {
        renderDrivers();
        m_body->setCurrentWidget(m_driversView);
        return;
    }
    m_body->setCurrentWidget(m_listArea);
    renderBody();
    renderDetail();
}

void OrderHubPage::renderDrivers()
{
    const QPointer<OrderHubPageState> state(m_state);
    const QPointer<OrderHubPage> self(this);
    // Turns a state method that takes a User into a callback, so the three driver actions share
    // one null check. The driver is moved into the coroutine's own parameter, which therefore does
    // not depend on the callback's argument staying alive.
    const auto run = [self, state](QCoro::Task<void> (OrderHubPageState::*action)(User)) {
        return [self, state, action](User driver) {
            if (state) {
                QCoro::connect((state.data()->*action)(std::move(driver)), self.data(), [] {});
            }
        };
    };
    DriverList list;
    list.onBack = [state] {
        if (state) {
            state->showDrivers(false);
        }
    };
    list.onStartShift = run(&OrderHubPageState::startDriverShift);
    list.onEndShift = run(&OrderHubPageState::endDriverShift);
    list.onCollect = run(&OrderHubPageState::collectDriverCash);
    const OrderHubPageState::DriversLoad &load = m_state->driversLoad();
    list.drivers = load.drivers;
    list.currencySymbol = m_state->currencySymbol();
    list.orderCache = m_state->services().orderCache;
    // Builds the cards from the list's data; loading and error come from the same load and are
    // added to the model afterwards.
    PosDriversViewModel model = list.buildPosDrivers(PosLayout::of(this));
    model.loading = load.loading;
    model.error = load.error;
    m_driversView->setModel(std::move(model));
}

// Copies the state's values into one set of inputs and pairs them with callbacks, so the list is
// given a complete snapshot at each render and does not have to ask the state.
void OrderHubPage::renderBody()
{
    OrderHubPageState &s = *m_state;
    const OrderHubData data = s.shownData();
    OrderListInputs in;
    in.selectedOrderId = s.selectedOrderId();
    in.selectedOrder = s.selectedOrder();
    in.selectedOrders = s.selectedOrders();
    in.selectedOrderIds = s.selectedOrderIds();
    in.statusFilters = data.statusFilters;
    in.orders = data.orders;
    in.currentTab = s.currentTab();
    in.isSwitchingTab = s.isSwitchingTab();
    in.filterCriteria = s.filterCriteria();
    in.searchText = s.searchText();
    in.nextPageQuery = s.nextPageQuery();
    in.isLoading = s.isLoading();
    in.loadFailed = s.loadFailed();
    in.completingAll = s.isCompletingAll();
    in.orderSourceNames = s.orderSourceNames();
    in.currencySymbol = s.currencySymbol();
    const QPointer<OrderHubPage> self(this);
    // Goes through the page, whose m_state is set by now since render() returns early without one.
    in.onFiltersChanged = [self](OrderFilterCriteria criteria) {
        if (self) {
            self->m_state->setFilters(std::move(criteria));
        }
    };

    OrderListActions a;
    const QPointer<OrderHubPageState> state(m_state);
    a.onSelectOrder = [state](QString id, Order order) {
        if (state) {
            state->selectOrder(id, order);
        }
    };
    a.onAddToSelection = [state](QString id, Order order) {
        if (state) {
            state->addToSelection(id, order);
        }
    };
    a.onClearSelection = [state] {
        if (state) {
            state->clearSelection();
        }
    };
    a.onLoadMore = [state](std::optional<QString> cursor) {
        if (state) {
            state->requestMore(cursor);
        }
    };
    // The coroutine is started and left to run; the page is the context for its empty completion
    // callback.
    a.onTabChanged = [self, state](OrderStatusFilterId tab) {
        if (state) {
            QCoro::connect(state->onOrderTypeChange(tab), self.data(), [] {});
        }
    };
    // Must be copied before `in` is moved into setContent() at the end.
    a.onFiltersChanged = in.onFiltersChanged;
    a.onShowFilters = [self] {
        if (self) {
            self->showFilterPopover();
        }
    };
    // Without dialogs these two callbacks stay unset; the same goes for onOpenDrivers below
    // without a drivers service.
    if (m_dialogs) {
        a.onCompleteAll = [self, state] {
            if (state) {
                QCoro::connect(state->completeAllOrders(), self.data(), [] {});
            }
        };
        a.onGroupOrAssign = [self, state] {
            if (state) {
                QCoro::connect(state->openGroupOrAssign(), self.data(), [] {});
            }
        };
    }
    if (s.services().drivers) {
        a.onOpenDrivers = [state] {
            if (state) {
                state->showDrivers(true);
            }
        };
    }
    m_list->setContent(std::move(in), std::move(a));
}

// Runs at every render and goes through the cases in a fixed order: still loading, failed, then
// the panel, which is also used when nothing is selected.
void OrderHubPage::renderDetail()
{
    OrderHubPageState &s = *m_state;
    // Without a selection there is no viewed order, even if the state still holds one.
    const std::shared_ptr<ViewedOrder> viewed = s.selectedOrderId() ? s.viewedOrder() : nullptr;
    // Connections change only when the viewed order does. Connecting at each render would pile up
    // duplicates, so that three renders during one load would cause three more when it settles.
    if (viewed != m_shownViewed) {
        if (m_shownViewed) {
            // Uses the old pointer before it is replaced, so an order no longer shown cannot
            // trigger a render when it settles late.
            disconnect(m_shownViewed.get(), nullptr, this, nullptr);
        }
        m_shownViewed = viewed;
        // An order that is already done needs no signal. Otherwise settled() runs render() again,
        // which finds the same pointer with done() true and moves past the spinner. The shared
        // pointer in m_shownViewed keeps the object alive meanwhile.
        if (viewed && !viewed->done()) {
            connect(viewed.get(), &ViewedOrder::settled, this, &OrderHubPage::render);
        }
    }
    OrderDetails details;
    details.readOnly = true;
    if (viewed && !viewed->done()) {
        m_detail->setCurrentWidget(m_detailWaiting);
        return;
    }
    if (viewed && viewed->error()) {
        static_cast<QLabel *>(m_detailFailure)->setText(humanizeError(viewed->error()));
        m_detail->setCurrentWidget(m_detailFailure);
        return;
    }
    const QPointer<OrderHubPage> self(this);
    const QPointer<OrderHubPageState> state(m_state);
    if (viewed && viewed->order()) {
        // Each callback below captures its own copy, so an action applies to the order that was on
        // screen even if the selection has changed since.
        const Order order = *viewed->order();
        details.order = order;
        details.orderType = hubPanelType(order);
        details.primaryBusy = s.isSending();
        details.onPrimary = [self, state, order] {
            if (state) {
                QCoro::connect(state->primaryAction(order), self.data(), [] {});
            }
        };
        details.onPay = [self, state, order] {
            if (state) {
                QCoro::connect(state->payAction(order), self.data(), [] {});
            }
        };
        details.onPrioritise = [self, state, order] {
            if (state) {
                QCoro::connect(state->prioritiseAction(order), self.data(), [] {});
            }
        };
        details.onRefund = [self, state, order] {
            if (state) {
                QCoro::connect(state->refundAction(order), self.data(), [] {});
            }
        };
        // Failing an order is offered just when dialogs are present.
        if (m_dialogs) {
            details.onFail = [self, state, order] {
                if (state) {
                    QCoro::connect(state->failAction(order), self.data(), [] {});
                }
            };
        }
    }
    // Set even without an order, and unlike the actions above it reads the selection at the moment
    // of the tap, hence the second check.
    details.onPrint = [self, state](ReceiptType type) {
        if (state && state->selectedOrderId()) {
            QCoro::connect(state->printOrder(type, *state->selectedOrderId()), self.data(), [] {});
        }
    };
    OrderDetailsEnvironment env;
    env.layout = PosLayout::of(this);
    env.currencySymbol = s.currencySymbol();
    env.context = this;
    // Without a config the action context stays unset.
    if (s.services().config) {
        env.actions = OrderActionContext { s.services().config->terminalDetails(),
            s.services().trackReceipts, s.services().config->dispatchPrinterIp().has_value() };
    }
    PosOrderPanelModel model = order_details::build(details, env);
    // The width is read from the model's layout, so this has to happen before the model is moved
    // into the panel.
    m_detail->setFixedWidth(qRound(model.layout.orderPanelWidth()));
    m_panel->setContent(std::move(model));
    m_detail->setCurrentWidget(m_panel);
}

// Opens one popover at a time, anchored in window coordinates. The barrier fills the window from
// its origin, so the same coordinates place the panel inside it.
void OrderHubPage::showFilterPopover()
{
    if (!m_state || m_popover) {
        return;
    }
    QWidget *screen = window();
    // Last resort when neither the filter button nor the list area can serve as anchor.
    QRect anchor(16, 72, 1, 1);
    const QWidget *tool = m_list->view()->filtersTool();
    if (tool && tool->isVisible() && tool->width() > 0) {
        anchor = QRect(tool->mapTo(screen, QPoint(0, 0)), tool->size());
    } else if (m_listArea->isVisible() && m_listArea->width() > 0) {
        const QPoint topLeft = m_listArea->mapTo(screen, QPoint(0, 0));
        // A one-pixel anchor at the list's right edge, 56 pixels down: a list area at (0, 60) and
        // 800 wide gives (799, 116).
        anchor = QRect(topLeft.x() + m_listArea->width() - 1, topLeft.y() + 56, 1, 1);
    }
    std::optional<QList<Order>> tabOrders;
    // A null pointer means that the tab has no cached list, so tabOrders stays none. Otherwise the
    // popover gets its own copy and its count does not follow later cache changes.
    if (const QList<Order> *stored
        = m_state->services().orderCache->storedOrders(m_state->currentTab())) {
        tabOrders = *stored;
    }
    // A child of the window and not of the page, so it covers the header too and may outlive the
    // page.
    auto *barrier = new PopoverBarrier(screen);
    barrier->setObjectName(QStringLiteral("filterPopoverBarrier"));
    barrier->setGeometry(screen->rect());
    const QPointer<OrderHubPage> self(this);
    const QPointer<QWidget> weakBarrier(barrier);
    // Owned by the barrier, so removing the barrier removes the panel as well.
    auto *panel = new OrderFilterPanel(
        m_state->filterCriteria(),
        [self, weakBarrier](OrderFilterCriteria applied) {
            // The call comes from the panel, which is a child of the barrier, so deleting at once
            // would destroy the caller while it runs. The pointer is null if the barrier has
            // already gone.
            if (weakBarrier) {
                weakBarrier->deleteLater();
            }
            // Checked separately from the barrier, because the page can disappear first.
            if (self && self->m_state) {
                self->m_state->setFilters(std::move(applied));
            }
        },
        tabOrders, m_state->services().customers, barrier);
    const QRect place = OrderFilterPanel::placement(anchor, screen->size(), panel->contentHeight());
    panel->move(place.topLeft());
    // Leaves 16 pixels free at the bottom: in a window 800 high with the panel's top at 100, it
    // may grow to 684.
    panel->setMaxHeight(screen->height() - place.top() - 16);
    barrier->show();
    // Raised so that it lies above its sibling widgets and catches taps meant for them.
    barrier->raise();
    m_popover = barrier;
}
