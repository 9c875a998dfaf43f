#include "pages/create_order/create_order_page.h"

#include "config/app_config.h"
#include "pages/create_order/order_panel/model/pos_order_mapper.h"
#include "pages/create_order/order_panel/pos_order_panel_view.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/status_bar_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

CreateOrderPage::CreateOrderPage(HeaderPanelServices services, std::optional<Order> cart,
    CartChanged onCartChanged, QWidget *parent)
    : QWidget(parent)
    , m_config(services.config)
    , m_onCartChanged(std::move(onCartChanged))
    , m_summary(new QLabel(this))
    , m_panel(new PosOrderPanelView(this))
    , m_statusBar(new StatusBarPanel(services.config, std::nullopt, this))
    , m_header(new HeaderPanel(std::move(services), PosHeaderMode::create, this))
{
    setObjectName(QStringLiteral("createOrderPage"));
    m_summary->setObjectName(QStringLiteral("createOrderCart"));
    m_summary->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_header);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 12, 12);
    body->addWidget(m_summary, 1);
    body->addWidget(m_panel);
    layout->addLayout(body, 1);
    layout->addWidget(m_statusBar);
    setCart(std::move(cart));
}

void CreateOrderPage::setCart(std::optional<Order> cart)
{
    m_cart = std::move(cart);
    m_summary->setText(m_cart ? tr("Order %1").arg(m_cart->id) : tr("New order"));
    m_statusBar->setOrderId(m_cart ? std::optional<QString>(m_cart->id) : std::nullopt);
    refreshPanel();
    m_header->setSettings(headerSettings());
}

void CreateOrderPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The panel's width and its dense look follow the window.
    if (PosLayout::of(this) != m_panel->model().layout) {
        refreshPanel();
    }
}

void CreateOrderPage::refreshPanel()
{
    const QString symbol = m_config->currencySymbol().value_or(QStringLiteral("£"));
    const Order *order = m_cart ? &*m_cart : nullptr;
    PosOrderPanelModel model;
    model.layout = PosLayout::of(this);
    model.mode = PosOrderPanelMode::create;
    PosLineKeyMap keys;
    model.groups = PosOrderMapper::groups(order, symbol, true, keys);
    const bool hasLines = PosOrderPanelViewState::hasLines(model.groups);
    model.totals = PosOrderMapper::totals(order, symbol);
    std::tie(model.payLabel, model.payState) = PosOrderMapper::pay(order, symbol, hasLines);
    model.header.title
        = PosOrderMapper::orderTypeLabel(order ? knownValue(order->orderType) : std::nullopt);
    model.header.subtitle = order && order->orderId >= 0
        ? QLatin1Char('#') + QString::number(order->orderId)
        : tr("New order");
    model.orderNote = order ? order->notes : std::nullopt;
    model.primaryLabel = tr("Send");
    model.sendDisabledHint = PosOrderMapper::sendDisabledHint(order, hasLines, nullptr);
    model.hintAlert = true;
    model.emptyTitle = tr("Your cart is empty");
    model.emptySubtitle = tr("Start by selecting items from the menu");
    m_panel->setFixedWidth(qRound(model.layout.orderPanelWidth()));
    m_panel->setContent(std::move(model));
}

HeaderPanelSettings CreateOrderPage::headerSettings()
{
    HeaderPanelSettings settings;
    settings.orderType = m_cart ? m_cart->orderType : std::nullopt;
    // The shift reports panel comes with the shift reports; until then staff are told where
    // the check led.
    const QPointer<CreateOrderPage> self(this);
    settings.onShowXZReads = [self](std::optional<Shift> shift) {
        if (!self) {
            return;
        }
        PosToast::show(self.data(),
            shift ? tr("Shift reports for the open shift are not available on this terminal yet")
                  : tr("No shift is open · starting a shift is not available on this terminal "
                       "yet"));
    };
    return settings;
}
