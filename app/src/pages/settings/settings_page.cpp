#include "pages/settings/settings_page.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsPage::SettingsPage(HeaderPanelServices services, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsPage"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("Settings"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HeaderPanel(std::move(services), PosHeaderMode::settings, this));
    layout->addWidget(title, 1);
}
