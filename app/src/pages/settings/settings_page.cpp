#include "pages/settings/settings_page.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsPage::SettingsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsPage"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("Settings"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}
