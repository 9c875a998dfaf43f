#pragma once

#include <QWidget>

#include <memory>

class AppConfig;

// The root of all screens. So far it chooses between the pairing page and the waiting page from
// the terminal's state; the screens themselves come with their subsystems.
class MyApp : public QWidget
{
    Q_OBJECT

public:
    explicit MyApp(std::shared_ptr<AppConfig> config, QWidget *parent = nullptr);

    // A registered terminal with an API key.
    bool registeredTerminal() const;

private:
    std::shared_ptr<AppConfig> m_config;
};
