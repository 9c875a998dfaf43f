/*
 * Builds the list of printing roles from the terminal's details and the saved addresses, and runs
 * the discovery that fills their host lists. roles() copies the current hosts, loading flag and
 * error into each Printer, so a change reaches the cards only when rolesChanged() makes them fetch
 * the roles again. Choosing an address comes back through onSelect to save(), which calls the
 * setter that belongs to that role. Awaited work may outlive the controller, hence the QPointer
 * guards and the local copies of shared pointers.
 */
#include "pages/settings/model/printers_tab_controller.h"

#include "config/app_config.h"
#include "pages/settings/model/settings_ui_port.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_exceptions.h"
#include "peripheral/printing/printer_transports.h"
#include "peripheral/printing/sunmi_printer_channel.h"
#include "server/dto/terminal_details.h"
#include "server/error_texts.h"
#include "utils/logging.h"

#include <QPointer>

namespace {

bool on(const std::optional<bool> &flag)
{
    // A flag the server left out counts as off.
    return flag.value_or(false);
}

} // namespace

PrintersTabController::PrintersTabController(std::shared_ptr<AppConfig> config,
    std::function<std::shared_ptr<PrinterService>()> printers, SettingsUi &ui, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_printers(std::move(printers))
    , m_ui(ui)
{ }

QCoro::Task<void> PrintersTabController::save(Save save, std::optional<QString> address)
{
    const QPointer<PrintersTabController> self(this);
    // Holds the configuration for the whole await, since the setter works on a plain reference to
    // it.
    const std::shared_ptr<AppConfig> config = m_config;
    std::exception_ptr failure;
    try {
        co_await save(*config, std::move(address));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // The configuration keeps the chosen address for this session; staff learn that it
        // will not survive a restart.
        utils::logError(failure, utils::LogErrorOptions().withoutToast());
        m_ui.toast(SettingsUi::failure(
            QStringLiteral("Could not save the printer: ") + humanizeError(failure)));
    }
    // Sent after a failure as well, because the configuration then already holds the new address
    // and the cards have to show it.
    emit rolesChanged();
}

QList<Printer> PrintersTabController::roles(bool kitchenColumn) const
{
    const AppConfig &config = *m_config;
    const std::shared_ptr<TerminalDetails> &terminal = config.terminalDetails();
    QList<Printer> list;
    const auto add = [&](QString name, std::optional<QString> saved, Save save,
                         PrinterProtocol protocol, std::optional<QString> hint) {
        Printer p;
        p.hosts = m_hosts;
        p.loading = m_loading;
        p.error = m_error;
        p.name = std::move(name);
        p.selectedIp = std::move(saved);
        p.protocol = protocol;
        p.hint = std::move(hint);
        // roles() is const but a later choice has to call save(), so the const is cast away here.
        // The guard turns a choice made after the controller is gone into no action.
        const QPointer<PrintersTabController> self(const_cast<PrintersTabController *>(this));
        // The captures live in the closure and not in the coroutine's frame, so the caller must
        // keep the function object until the task ends, as PrinterCardController::select() does
        // with its copy.
        p.onSelect = [self, save](std::optional<QString> address) -> QCoro::Task<void> {
            if (self) {
                co_await self->save(save, std::move(address));
            }
        };
        list.append(std::move(p));
    };
    if (kitchenColumn) {
        if (terminal && on(terminal->kitchen)) {
            for (const KitchenPrinter &k :
                terminal->kitchenPrinters.value_or(QList<KitchenPrinter>())) {
                // Copied for the setter below, because k refers into a list that is gone after the
                // loop.
                const QString id = k.id;
                // A station with no saved entry gets the default of value(), which buildModel()
                // treats as not selected whether it is empty or none.
                add(
                    k.name, config.kitchenPrinterIps().value(id),
                    [id](AppConfig &c, std::optional<QString> a) {
                        return c.setKitchenPrinterIp(id, std::move(a));
                    },
                    PrinterProtocol::escPos, std::nullopt);
            }
        }
        return list;
    }
    add(
        QStringLiteral("Customer receipt"), config.customerPrinterIp(),
        [](AppConfig &c, std::optional<QString> a) { return c.setCustomerPrinter(std::move(a)); },
        PrinterProtocol::escPos, std::nullopt);
    if (terminal && on(terminal->dispatchPrinter)) {
        add(
            QStringLiteral("Dispatch slip"), config.dispatchPrinterIp(),
            [](AppConfig &c, std::optional<QString> a) {
                return c.setDispatchPrinter(std::move(a));
            },
            PrinterProtocol::escPos, QStringLiteral("delivery orders won't print a slip"));
    }
    // One role per label printer, each saved under its id. If the terminal names none, a single
    // "Labels" role with the terminal-wide address takes their place: two named printers give two
    // cards, an empty list gives one.
    if (terminal && on(terminal->labelPrinter)) {
        const QList<LabelPrinter> labels = terminal->labelPrinters.value_or(QList<LabelPrinter>());
        for (const LabelPrinter &l : labels) {
            const QString id = l.id;
            add(
                QStringLiteral("Labels \u00b7 ") + l.name, config.labelPrinterIpById().value(id),
                [id](AppConfig &c, std::optional<QString> a) {
                    return c.setLabelPrinterIp(id, std::move(a));
                },
                PrinterProtocol::zpl, std::nullopt);
        }
        if (labels.isEmpty()) {
            add(
                QStringLiteral("Labels"), config.labelPrinterIp(),
                [](AppConfig &c, std::optional<QString> a) {
                    return c.setLabelPrinter(std::move(a));
                },
                PrinterProtocol::zpl, std::nullopt);
        }
    }
    return list;
}

QCoro::Task<void> PrintersTabController::refreshPrinters()
{
    if (m_loading) {
        co_return;
    }
    // Set before the first await, so a second call returns above; roles() passes it on as the
    // scanning state.
    m_loading = true;
    m_error.reset();
    emit rolesChanged();
    const QPointer<PrintersTabController> self(this);
    const std::shared_ptr<PrinterService> printers = m_printers();
    const std::shared_ptr<AppConfig> config = m_config;
    std::exception_ptr failure;
    QList<PlatformActiveHost> found;
    try {
        found = co_await printers->discover();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Only a success replaces the hosts. If a scan found two printers and the next one fails, the
    // cards still offer both, with the error beside them.
    if (!failure) {
        m_hosts = found;
        m_loading = false;
        emit rolesChanged();
        co_return;
    }
    utils::logError(failure);
    const QString text = printerFailureText(failure);
    m_error = text;
    m_loading = false;
    emit rolesChanged();
    // Uses locals from here on, so the report can finish after the controller is gone.
    if (config->loggingEnabled()) {
        utils::PrinterReportOptions options;
        options.hint = {
            { QStringLiteral("location"), QStringLiteral("refreshPrinters") },
            { QStringLiteral("error"), text },
        };
        co_await utils::capturePrinterException(failure, QString(), std::move(options));
    }
}

QCoro::Task<std::optional<BuiltInPrinterNotice>> PrintersTabController::builtInPrinter()
{
    // The sole use of a member, made before the await, so no guard is needed. Holding the service
    // keeps its transports alive during the query.
    const std::shared_ptr<PrinterService> printers = m_printers();
    QVariantMap diagnostics;
    try {
        diagnostics = co_await printers->transports().builtInPrinter().getDiagnostics();
    } catch (...) {
        co_return std::nullopt;
    }
    // An absent key reads as false, so empty diagnostics also mean no printer.
    if (!diagnostics.value(QStringLiteral("present")).toBool()) {
        co_return std::nullopt;
    }
    const bool available = diagnostics.value(QStringLiteral("available")).toBool();
    QStringList parts { available ? QStringLiteral("Sunmi built-in printer detected")
                                  : QStringLiteral("Sunmi built-in printer not ready") };
    // Blank or absent values are skipped. With status "ready", no type and paper "80mm", the line
    // reads "Sunmi built-in printer detected · ready · 80mm".
    for (const char *key : { "status", "type", "paper" }) {
        const QString value = diagnostics.value(QString::fromLatin1(key)).toString();
        if (!value.isEmpty()) {
            parts.append(value);
        }
    }
    co_return BuiltInPrinterNotice { parts.join(QStringLiteral(" \u00b7 ")), available };
}
