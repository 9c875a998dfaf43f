#pragma once

#include "pages/settings/settings_section.h"
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class MenuService;
class MenuSyncService;
class PosButton;

// The Menu section: the till's offline menu cache, the selected brand, and a rebuild of the
// cache on demand.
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

    static inline const QString kRefreshed = QStringLiteral("Menu refreshed successfully!");
    static inline const QString kNotCaching = QStringLiteral("Menu caching is not enabled.");

    explicit MenuSettings(Services services, QWidget *parent = nullptr);

    bool refreshing() const { return m_refreshing; }
    const std::optional<QString> &message() const { return m_message; }

    // Rebuilds the cache at once (with the server's menu version when a synchroniser runs). A
    // failure, also a category list that did not reload, is shown on the tab and in a snack bar.
    QCoro::Task<void> refreshMenu();
    void render();

private:
    Services m_services;
    bool m_refreshing = false;
    std::optional<QString> m_message;
};
