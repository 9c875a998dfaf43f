#include "pages/create_order/create_order_page.h"

#include "shared/components/design/pos_toast.h"
#include "shared/components/status_bar_panel.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

CreateOrderPage::CreateOrderPage(HeaderPanelServices services, std::optional<Order> cart,
    CartChanged onCartChanged, QWidget *parent)
    : QWidget(parent)
    , m_onCartChanged(std::move(onCartChanged))
    , m_summary(new QLabel(this))
    , m_statusBar(new StatusBarPanel(services.config, std::nullopt, this))
    , m_header(new HeaderPanel(std::move(services), PosHeaderMode::create, this))
{
    setObjectName(QStringLiteral("createOrderPage"));
    m_summary->setObjectName(QStringLiteral("createOrderCart"));
    m_summary->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_header);
    layout->addWidget(m_summary, 1);
    layout->addWidget(m_statusBar);
    setCart(std::move(cart));
}

void CreateOrderPage::setCart(std::optional<Order> cart)
{
    m_cart = std::move(cart);
    m_summary->setText(m_cart ? tr("Order %1").arg(m_cart->id) : tr("New order"));
    m_statusBar->setOrderId(m_cart ? std::optional<QString>(m_cart->id) : std::nullopt);
    m_header->setSettings(headerSettings());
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
