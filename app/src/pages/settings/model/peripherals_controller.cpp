/*
 * Opens the cash drawer through a pulse function and turns a failure into a notice for staff or a
 * log entry. pulseThrough() builds that function from the configuration and a getter for the
 * printers, and openCashDrawer() awaits it while m_openingDrawer turns further calls away. The
 * controller can be destroyed during the await, so its members are used again only once the
 * QPointer guard has been checked.
 */
#include "pages/settings/model/peripherals_controller.h"

#include "config/app_config.h"
#include "pages/settings/model/settings_ui_port.h"
#include "server/error_texts.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include <QPointer>

namespace {

QCoro::Task<void> pulseOnce(std::shared_ptr<AppConfig> config,
    std::shared_ptr<PrinterService> printers, CashDrawerOptions options)
{
    // A local of the coroutine, so the pulse object lives until its own task has ended.
    CashDrawerPulse pulse(std::move(config), std::move(printers), std::move(options));
    co_await pulse.pulse();
}

} // namespace

PeripheralsController::Pulse PeripheralsController::pulseThrough(std::shared_ptr<AppConfig> config,
    std::function<std::shared_ptr<PrinterService>()> printers, CashDrawerOptions options)
{
    return [config = std::move(config), printers = std::move(printers),
               options = std::move(options)] { return pulseOnce(config, printers(), options); };
}

PeripheralsController::PeripheralsController(Services services, SettingsUi &ui, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_ui(ui)
{ }

QCoro::Task<void> PeripheralsController::openCashDrawer()
{
    if (m_openingDrawer) {
        co_return;
    }
    m_openingDrawer = true;
    emit changed();
    const QPointer<PeripheralsController> self(this);
    const std::shared_ptr<AppConfig> config = m_services.config;
    // Copied, so the function stays alive if the controller goes while it runs.
    const Pulse pulse = m_services.pulse;
    // Settled before the await, so a failure is judged by the address saved when the opening
    // began, even if staff choose another one meanwhile.
    const bool builtIn = config->customerPrinterIp().value_or(QString()).trimmed()
        == CashDrawerPulse::kBuiltInAddress;
    std::optional<QString> message;
    std::exception_ptr other;
    try {
        co_await pulse();
    } catch (const CashDrawerError &) {
        // No address, no connection or a refused write: the printer client's one result.
        message = kConnectFailed + CashDrawerPulse::kConnectionTimeout;
        qCWarning(lcPrinter).noquote() << *message;
    } catch (...) {
        // The built-in printer's own failures are staff's to read; any other is only logged.
        if (builtIn) {
            message = kOpenFailed + humanizeError(std::current_exception());
        } else {
            other = std::current_exception();
        }
    }
    if (!self) {
        co_return;
    }
    m_openingDrawer = false;
    emit changed();
    if (message) {
        m_ui.toast({ ScreenNotice::Tone::error, *message, kFailureShownFor });
    }
    if (other) {
        utils::logError(other);
    }
}
