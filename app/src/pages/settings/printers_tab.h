#pragma once

#include "pages/settings/jspm_status_banner.h"
#include "pages/settings/model/printers_tab_controller.h"
#include "pages/settings/settings_screen_ui.h"
#include "peripheral/discovery/printer_discovery.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class AuthService;
class PrinterCard;
class QVBoxLayout;
class PrinterService;
class PrintersController;
struct Printer;

// The printers tab: one card per printing role of this till (customer receipt, dispatch slip,
// labels, kitchen stations). Addresses are saved at once in the terminal's preferences. The tab
// lays out its controller's roles as cards and forwards discovery to it.
class PrintersTab : public QWidget
{
    Q_OBJECT

public:
    // `auth` checks the manager PIN before a printer's new certificate is trusted.
    PrintersTab(std::shared_ptr<AppConfig> config,
        std::function<std::shared_ptr<PrinterService>()> printers, PrintersController *controller,
        JspmChecker jspm = JspmChecker::production(), std::shared_ptr<AuthService> auth = {},
        QWidget *parent = nullptr);
    ~PrintersTab() override;

    // One discovery; nothing while one runs. Its failure is shown under every card.
    QCoro::Task<void> refreshPrinters() { return m_tab->refreshPrinters(); }

    const QList<PlatformActiveHost> &hosts() const { return m_tab->hosts(); }
    bool loading() const { return m_tab->loading(); }
    const std::optional<QString> &error() const { return m_tab->error(); }
    PrintersTabController &controller() const { return *m_tab; }
    QList<PrinterCard *> cards() const { return m_cards; }
    PrinterCard *card(const QString &name) const;

private:
    void build(JspmChecker jspm);
    void refreshCards();
    QCoro::Task<void> showBuiltInPrinter();

    std::shared_ptr<AppConfig> m_config;
    std::function<std::shared_ptr<PrinterService>()> m_printers;
    std::shared_ptr<AuthService> m_auth;
    QPointer<PrintersController> m_controller;
    SettingsScreenUi m_ui;
    PrintersTabController *m_tab;
    QList<PrinterCard *> m_cards;
    QVBoxLayout *m_top = nullptr; // the banner and the built-in printer's notice
};
