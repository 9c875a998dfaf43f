#pragma once

#include <QWidget>

#include <memory>

class AppConfig;

// The order hub. So far only its frame: the order lists come with the order hub subsystem.
class OrderHubPage : public QWidget
{
    Q_OBJECT

public:
    explicit OrderHubPage(std::shared_ptr<AppConfig> config, QWidget *parent = nullptr);
};
