#pragma once

#include "pages/settings/model/printer_card_model.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class PrinterService;
class SettingsUi;

// The line over the cards about the built-in printer of the device, when it has one.
struct BuiltInPrinterNotice
{
    QString text;
    bool available = false;

    bool operator==(const BuiltInPrinterNotice &) const = default;
};

// The printers tab without its widgets: the printing roles of this till (customer receipt,
// dispatch slip, labels, kitchen stations) with their saved addresses, the printers discovery
// found, and saving a role's address at once in the terminal's preferences.
class PrintersTabController : public QObject
{
    Q_OBJECT

public:
    // `ui` outlives the controller (the tab that shows it owns both).
    PrintersTabController(std::shared_ptr<AppConfig> config,
        std::function<std::shared_ptr<PrinterService>()> printers, SettingsUi &ui,
        QObject *parent = nullptr);

    // The roles of one column as the cards take them: the receipts column, or the kitchen's.
    // Choosing an address saves it; a refused save is shown to staff.
    QList<Printer> roles(bool kitchenColumn) const;

    // One discovery; nothing while one runs. Its failure is shown under every card.
    QCoro::Task<void> refreshPrinters();
    const QList<PlatformActiveHost> &hosts() const { return m_hosts; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }

    // Asks the device's built-in printer how it is: none when there is none (or it cannot say).
    QCoro::Task<std::optional<BuiltInPrinterNotice>> builtInPrinter();

signals:
    // The roles changed (an address saved, discovery started or ended): the cards take them anew.
    void rolesChanged();

private:
    using Save = std::function<QCoro::Task<void>(AppConfig &, std::optional<QString>)>;
    QCoro::Task<void> save(Save save, std::optional<QString> address);

    std::shared_ptr<AppConfig> m_config;
    std::function<std::shared_ptr<PrinterService>()> m_printers;
    SettingsUi &m_ui;
    QList<PlatformActiveHost> m_hosts;
    bool m_loading = false;
    std::optional<QString> m_error;
};
