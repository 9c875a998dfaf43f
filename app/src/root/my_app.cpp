#include "root/my_app.h"

#include "config/app_config.h"

#include <QLabel>
#include <QVBoxLayout>

MyApp::MyApp(std::shared_ptr<AppConfig> config, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    setObjectName(QStringLiteral("myApp"));
    auto *layout = new QVBoxLayout(this);
    auto *page = new QLabel(this);
    page->setAlignment(Qt::AlignCenter);
    if (!registeredTerminal()) {
        page->setObjectName(QStringLiteral("pairingPagePlaceholder"));
        page->setText(tr("Enter the pairing code from the back office"));
    } else {
        page->setObjectName(QStringLiteral("settingsLoadingPlaceholder"));
        page->setText(tr("Loading the terminal settings…"));
    }
    layout->addWidget(page);
}

bool MyApp::registeredTerminal() const
{
    return m_config && !m_config->apiKey().isEmpty();
}
