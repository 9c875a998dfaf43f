#include "pages/create_order/create_order_page.h"

#include "shared/components/status_bar_panel.h"

#include <QLabel>
#include <QVBoxLayout>

CreateOrderPage::CreateOrderPage(HeaderPanelServices services, std::optional<Order> cart,
    CartChanged onCartChanged, QWidget *parent)
    : QWidget(parent)
    , m_onCartChanged(std::move(onCartChanged))
    , m_summary(new QLabel(this))
    , m_statusBar(new StatusBarPanel(services.config, std::nullopt, this))
{
    setObjectName(QStringLiteral("createOrderPage"));
    m_summary->setObjectName(QStringLiteral("createOrderCart"));
    m_summary->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HeaderPanel(std::move(services), PosHeaderMode::create, this));
    layout->addWidget(m_summary, 1);
    layout->addWidget(m_statusBar);
    setCart(std::move(cart));
}

void CreateOrderPage::setCart(std::optional<Order> cart)
{
    m_cart = std::move(cart);
    m_summary->setText(m_cart ? tr("Order %1").arg(m_cart->id) : tr("New order"));
    m_statusBar->setOrderId(m_cart ? std::optional<QString>(m_cart->id) : std::nullopt);
}
