#include "pages/create_order/create_order_page.h"

#include <QLabel>
#include <QVBoxLayout>

CreateOrderPage::CreateOrderPage(
    std::optional<Order> cart, CartChanged onCartChanged, QWidget *parent)
    : QWidget(parent)
    , m_onCartChanged(std::move(onCartChanged))
    , m_summary(new QLabel(this))
{
    setObjectName(QStringLiteral("createOrderPage"));
    m_summary->setObjectName(QStringLiteral("createOrderCart"));
    m_summary->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    setCart(std::move(cart));
}

void CreateOrderPage::setCart(std::optional<Order> cart)
{
    m_cart = std::move(cart);
    m_summary->setText(m_cart ? tr("Order %1").arg(m_cart->id) : tr("New order"));
}
