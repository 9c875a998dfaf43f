#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class AppConfig;
class CardReaderResolver;
class StripeTerminalReaderService;

// What the card readers view works with; none of them: the view shows nothing.
struct CardReaderServices
{
    std::function<std::shared_ptr<StripeTerminalReaderService>()> readers;
    std::function<std::shared_ptr<CardReaderResolver>()> resolver;
};

// The card terminals this till can present card payments on, and the choice among them.
class CardReaders : public QWidget
{
    Q_OBJECT
public:
    CardReaders(
        std::shared_ptr<AppConfig> config, CardReaderServices services, QWidget *parent = nullptr);

private:
    std::shared_ptr<AppConfig> m_config;
    CardReaderServices m_services;
};
