#include "pages/order_hub/order_hub_page.h"

#include <QLabel>
#include <QVBoxLayout>

OrderHubPage::OrderHubPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("orderHubPage"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("Order hub"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}
