#pragma once

#include "shared/components/header_panel.h"

#include <QWidget>

// The settings screen. So far only its frame: its sections come with the settings subsystem.
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPage(HeaderPanelServices services, QWidget *parent = nullptr);
};
