#pragma once

#include "pages/settings/settings_section.h"

#include <memory>

class AppConfig;

// The Kitchen section: how this till sends orders to the kitchen, read-only (managed in the back
// office).
class Kitchen : public SettingsSection
{
    Q_OBJECT
public:
    explicit Kitchen(std::shared_ptr<AppConfig> config, QWidget *parent = nullptr);

    // Shows the terminal's settings again.
    void render();

private:
    std::shared_ptr<AppConfig> m_config;
};
