#include "pages/order_hub/order_hub_page.h"

#include "shared/components/status_bar_panel.h"

#include <QLabel>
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
    layout->addWidget(new HeaderPanel(std::move(services), PosHeaderMode::track, this));
    layout->addWidget(title, 1);
    // The hub has no current order of its own.
    layout->addWidget(new StatusBarPanel(config, std::nullopt, this));
}
