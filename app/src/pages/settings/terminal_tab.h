#pragma once

#include "pages/settings/settings_section.h"
#include "shared/components/design/settings/pos_setting_rows.h"

#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>

class AppConfig;
class AuthService;
class BroadcastService;
class PosButton;
class PosDangerOutlineButton;

// The Terminal section: this till's registration at a glance, a settings refresh from the back
// office and, with a manager, unpairing.
class Terminal : public SettingsSection
{
    Q_OBJECT
public:
    struct Services
    {
        std::shared_ptr<AppConfig> config;
        std::shared_ptr<BroadcastService> bus;
        std::shared_ptr<AuthService> auth;
        // Reads the record from the back office and applies it; false when the gate was busy.
        std::function<QCoro::Task<bool>()> refreshTerminal;
        QString osName;
        // Closes what the forgotten terminal's key kept open (its caller-ID line).
        std::function<void()> onUnpaired;
    };

    static inline const QString kRefreshed = QStringLiteral("Settings refreshed from Back Office");
    static inline const QString kBlocked
        = QStringLiteral("Finish the active order or payment before refreshing settings");

    explicit Terminal(Services services, QWidget *parent = nullptr);

    // The six rows of the registration grid, as of the clock's now.
    static QList<PosSettingRowData> rows(
        const AppConfig &config, const QString &osName, const QDateTime &now);
    // "Today 09:05" for a time on today's local date, else "d MMM HH:mm"; "Not yet" for none.
    static QString syncedText(const std::optional<QDateTime> &synced, const QDateTime &now);

    bool refreshing() const { return m_refreshing; }
    QCoro::Task<void> refresh();
    QCoro::Task<void> unpair();
    void render();

private:
    Services m_services;
    bool m_refreshing = false;
};
