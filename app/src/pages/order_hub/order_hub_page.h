#pragma once

#include "shared/components/header_panel.h"

#include <QWidget>

// The order hub. So far only its frame: the order lists come with the order hub subsystem.
class OrderHubPage : public QWidget
{
    Q_OBJECT

public:
    explicit OrderHubPage(HeaderPanelServices services, QWidget *parent = nullptr);
};
