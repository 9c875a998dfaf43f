#pragma once

#include "pages/settings/model/menu_settings_controller.h"
#include "pages/settings/settings_screen_ui.h"
#include "pages/settings/settings_section.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class MenuService;
class MenuSyncService;

// The Menu section: the till's offline menu cache, the selected brand, and a rebuild of the
// cache on demand: renders its controller's state and forwards the refresh button to it.
class MenuSettings : public SettingsSection
{
    Q_OBJECT
public:
    struct Services
    {
        std::shared_ptr<AppConfig> config;
        std::function<std::shared_ptr<MenuService>()> menu;
        std::function<std::shared_ptr<MenuSyncService>()> menuSync;
    };

    static inline const QString kRefreshed = MenuSettingsController::kRefreshed;
    static inline const QString kNotCaching = MenuSettingsController::kNotCaching;

    explicit MenuSettings(Services services, QWidget *parent = nullptr);

    bool refreshing() const { return m_controller->refreshing(); }
    const std::optional<QString> &message() const { return m_controller->message(); }

    // Rebuilds the cache at once (with the server's menu version when a synchroniser runs). A
    // failure, also a category list that did not reload, is shown on the tab and in a snack bar.
    QCoro::Task<void> refreshMenu() { return m_controller->refresh(); }
    void render();

private:
    Services m_services;
    SettingsScreenUi m_ui;
    MenuSettingsController *m_controller;
};
