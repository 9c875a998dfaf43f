#pragma once

#include "server/dto/order.h"
#include "shared/components/header_panel.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class PosOrderPanelView;
class QLabel;
class StatusBarPanel;

// The order-taking screen. So far its frame, the cart it is given and the order panel showing
// that cart: building a cart comes with the order-taking subsystem, so the panel's cart actions
// are not offered yet. The cart lives with the owner, which the page tells of every change.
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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshPanel();

    std::shared_ptr<AppConfig> m_config;
    HeaderPanelSettings headerSettings();

    std::optional<Order> m_cart;
    CartChanged m_onCartChanged;
    QLabel *m_summary;
    PosOrderPanelView *m_panel;
    StatusBarPanel *m_statusBar;
    HeaderPanel *m_header;
};
