#include "pages/order_hub/order_hub_page.h"

#include "shared/components/status_bar_panel.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

OrderHubPage::OrderHubPage(HeaderPanelServices services, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("orderHubPage"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("Order hub"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto config = services.config;
    m_header = new HeaderPanel(std::move(services), PosHeaderMode::track, this);
    HeaderPanelSettings settings;
    const QPointer<OrderHubPage> self(this);
    settings.onOrderSearch = [self](QString text) {
        if (self) {
            self->m_orderQuery = text;
            emit self->orderQueryChanged(text);
        }
    };
    m_header->setSettings(std::move(settings));
    layout->addWidget(m_header);
    layout->addWidget(title, 1);
    // The hub has no current order of its own.
    layout->addWidget(new StatusBarPanel(config, std::nullopt, this));
}
