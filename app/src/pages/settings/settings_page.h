#pragma once

#include <QWidget>

// The settings screen. So far only its frame: its sections come with the settings subsystem.
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPage(QWidget *parent = nullptr);
};
