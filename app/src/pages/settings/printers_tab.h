#pragma once

#include "pages/settings/jspm_status_banner.h"
#include "peripheral/discovery/printer_discovery.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariantMap>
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
// labels, kitchen stations). Addresses are saved at once in the terminal's preferences.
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
    QCoro::Task<void> refreshPrinters();

    const QList<PlatformActiveHost> &hosts() const { return m_hosts; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    QList<PrinterCard *> cards() const { return m_cards; }
    PrinterCard *card(const QString &name) const;

private:
    void build(JspmChecker jspm);
    void refreshCards();
    QList<Printer> roles(bool kitchenColumn) const;
    QCoro::Task<void> loadSunmiDiagnostics();

    std::shared_ptr<AppConfig> m_config;
    std::function<std::shared_ptr<PrinterService>()> m_printers;
    std::shared_ptr<AuthService> m_auth;
    QPointer<PrintersController> m_controller;
    QList<PlatformActiveHost> m_hosts;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<QVariantMap> m_sunmiDiagnostics;
    QList<PrinterCard *> m_cards;
    QVBoxLayout *m_top = nullptr; // the banner and the built-in printer's notice
};
