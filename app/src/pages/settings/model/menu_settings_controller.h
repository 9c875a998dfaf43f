#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MenuService;
class MenuSyncService;
class SettingsUi;

// The Menu section without its widgets: a rebuild of the till's offline menu cache on demand
// (with the server's menu version when a synchroniser runs, one at a time), whose outcome stays
// on the tab until the next rebuild and is told in a notice.
class MenuSettingsController : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        std::function<std::shared_ptr<MenuService>()> menu;
        std::function<std::shared_ptr<MenuSyncService>()> menuSync;
    };

    static inline const QString kRefreshed = QStringLiteral("Menu refreshed successfully!");
    static inline const QString kNotCaching = QStringLiteral("Menu caching is not enabled.");
    static inline const QString kCacheRefreshed
        = QStringLiteral("Menu cache refreshed successfully!");
    static inline const QString kFailed = QStringLiteral("Error refreshing menu: ");
    // The menu's notices stay up for their own times, a failure long enough to be read.
    static constexpr std::chrono::milliseconds kRefreshedShownFor { 3000 };
    static constexpr std::chrono::milliseconds kFailureShownFor { 5000 };

    // `ui` outlives the controller (the section that shows it owns both).
    MenuSettingsController(Services services, SettingsUi &ui, QObject *parent = nullptr);

    bool refreshing() const { return m_refreshing; }
    // What the last rebuild came to; none while one runs or before the first.
    const std::optional<QString> &message() const { return m_message; }
    bool failed() const { return m_failed; }

    // Rebuilds the cache at once. A failure, also a category list that did not reload, is kept
    // as the message and told in an error notice; nothing while a rebuild runs.
    QCoro::Task<void> refresh();

signals:
    void changed();

private:
    Services m_services;
    SettingsUi &m_ui;
    bool m_refreshing = false;
    std::optional<QString> m_message;
    bool m_failed = false;
};
