#pragma once

#include "pages/settings/model/terminal_controller.h"
#include "pages/settings/model/terminal_ui_port.h"
#include "pages/settings/settings_screen_ui.h"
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
// office and, with a manager, unpairing: renders the registration, forwards the buttons to its
// controller and shows what the controller asks.
class Terminal : public SettingsSection, public TerminalUi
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

    static inline const QString kRefreshed = TerminalController::kRefreshed;
    static inline const QString kBlocked = TerminalController::kBlocked;

    explicit Terminal(Services services, QWidget *parent = nullptr);

    // The six rows of the registration grid, as of the clock's now.
    static QList<PosSettingRowData> rows(
        const AppConfig &config, const QString &osName, const QDateTime &now);
    // "Today 09:05" for a time on today's local date, else "d MMM HH:mm"; "Not yet" for none.
    static QString syncedText(const std::optional<QDateTime> &synced, const QDateTime &now);

    bool refreshing() const { return m_controller->refreshing(); }
    QCoro::Task<void> refresh() { return m_controller->refresh(); }
    QCoro::Task<void> unpair() { return m_controller->unpair(); }
    void render();

    // The controller's port, shown over the section.
    void toast(const ScreenNotice &notice) override { m_shell.toast(notice); }
    QCoro::Task<bool> confirm(ScreenQuestion question) override
    {
        return m_shell.confirm(std::move(question));
    }
    QCoro::Task<bool> requireManagerAuth(QString reason) override
    {
        return m_shell.requireManagerAuth(std::move(reason));
    }
    QCoro::Task<bool> requireOpenShift(QString action) override
    {
        return m_shell.requireOpenShift(std::move(action));
    }
    QCoro::Task<bool> confirmUnpair(QString tillName) override;

private:
    Services m_services;
    SettingsScreenUi m_shell;
    TerminalController *m_controller;
};
