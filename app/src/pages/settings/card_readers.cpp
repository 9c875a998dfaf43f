#include "pages/settings/card_readers.h"

#include "config/app_config.h"

CardReaders::CardReaders(
    std::shared_ptr<AppConfig> config, CardReaderServices services, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("cardReaders"));
}
