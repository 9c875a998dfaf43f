#pragma once

#include "pages/settings/card_readers.h"
#include "pages/settings/jspm_status_banner.h"
#include "pages/settings/model/settings_page_state.h"
#include "peripheral/cash_drawer/cash_drawer.h"
#include "shared/components/header_panel.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AppConfig;
class AuthService;
class BroadcastService;
class MenuService;
class MenuSyncService;
class PosButton;
class PosSettingsShell;
class PrinterService;
class PrintersController;

// What the settings screen works with besides the header; root passes it.
struct SettingsPageServices
{
    std::shared_ptr<AppConfig> config;
    std::function<std::shared_ptr<PrinterService>()> printers;
    // The members below have defaults so that the two above can be given alone.
    std::shared_ptr<BroadcastService> bus = {}; // "lock" after an unpairing
    // Checks a manager's PIN before an unpairing or trusting a printer's new certificate.
    std::shared_ptr<AuthService> auth = {};
    // Reads the terminal's record from the back office and applies it; false when the settings
    // gate was busy. None: the refresh fails with a plain sentence.
    std::function<QCoro::Task<bool>()> refreshTerminal = {};
    // The registered menu service and the menu synchroniser (none without one).
    std::function<std::shared_ptr<MenuService>()> menu = {};
    std::function<std::shared_ptr<MenuSyncService>()> menuSync = {};
    QString osName = {}; // the platform layer's name of the operating system
    // After an unpairing: closes what the forgotten terminal's key kept open.
    std::function<void()> onUnpaired = {};
    CashDrawerOptions drawer = {};
    // The web-printing client's checker; none: this build's, always ready.
    std::function<JspmChecker()> jspmChecker = {};
    CardReaderServices cardReaders = {};
};

// The settings screen: the header in settings mode over the settings shell. The page chooses the
// section shown (the last one chosen in this process), the rail's markers, the printers tab's
// header actions and the sync line.
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    SettingsPage(
        HeaderPanelServices header, SettingsPageServices services, QWidget *parent = nullptr);
    ~SettingsPage() override;

    SettingsTab currentTab() const { return m_tab; }
    // Shows the section of that id; an unknown id changes nothing.
    void select(const QString &id);
    int openDeliveries() const { return m_openDeliveries; }
    PrintersController *printersController() const { return m_controller; }
    PosSettingsShell *shell() const { return m_shell; }
    HeaderPanel *header() const { return m_header; }

    // Counts the print ledger's records that need attention; failures keep the last count.
    QCoro::Task<void> countOpenDeliveries();
    QCoro::Task<void> showPrintHistory();
    // Recomputes the rail, the panel header and the sync line from the configuration.
    void rebuild();

private:
    QWidget *buildBody(SettingsTab tab);
    void renderBody();
    QList<QWidget *> buildActions();

    SettingsPageServices m_services;
    SettingsTab m_tab;
    std::optional<SettingsTab> m_bodyTab;
    int m_openDeliveries = 0;
    PrintersController *m_controller;
    HeaderPanel *m_header;
    PosSettingsShell *m_shell;
    QPointer<PosButton> m_discover;
};
