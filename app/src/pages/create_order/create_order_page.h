#pragma once

#include "server/dto/order.h"
#include "shared/components/header_panel.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class StatusBarPanel;

// The order-taking screen. So far only its frame and the cart it is given: building a cart
// comes with the order-taking subsystem. The cart lives with the owner, which the page tells of
// every change.
class CreateOrderPage : public QWidget
{
    Q_OBJECT

public:
    using CartChanged = std::function<void(std::optional<Order>)>;

    CreateOrderPage(HeaderPanelServices services, std::optional<Order> cart,
        CartChanged onCartChanged, QWidget *parent = nullptr);

    void setCart(std::optional<Order> cart);
    const std::optional<Order> &cart() const { return m_cart; }
    HeaderPanel *header() const { return m_header; }

private:
    HeaderPanelSettings headerSettings();

    std::optional<Order> m_cart;
    CartChanged m_onCartChanged;
    QLabel *m_summary;
    StatusBarPanel *m_statusBar;
    HeaderPanel *m_header;
};
