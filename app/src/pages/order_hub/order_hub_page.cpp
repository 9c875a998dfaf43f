#include "pages/order_hub/order_hub_page.h"

#include "shared/components/status_bar_panel.h"

#include <QLabel>
#include <QVBoxLayout>

OrderHubPage::OrderHubPage(std::shared_ptr<AppConfig> config, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("orderHubPage"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("Order hub"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title, 1);
    // The hub has no current order of its own.
    layout->addWidget(new StatusBarPanel(std::move(config), std::nullopt, this));
}
