/*
 * Runs the actions of one printer card and keeps the two things the card cannot read from the
 * configuration: whether a test runs and how the last one failed. Actions change that state or the
 * configuration and mostly emit changed(), upon which a listener calls model() for a fresh
 * picture. The actions are coroutines that can outlive the card, so those that use members after
 * an await check a QPointer first.
 */
#include "pages/settings/model/printer_card_controller.h"

#include "config/app_config.h"
#include "pages/settings/model/settings_ui_port.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "peripheral/printing/printer_exceptions.h"
#include "server/error_texts.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include <QPointer>

namespace {

// What staff read when a test fails.
QString testFailureMessage(const std::exception_ptr &failure)
{
    // An exception_ptr does not show its type, so it is rethrown to let the handlers pick the
    // text; a failure that none of the three printer types matches gets the general wording.
    try {
        std::rethrow_exception(failure);
    } catch (const PrinterCertificateRefused &e) {
        return e.text();
    } catch (const PrinterUnreachableException &e) {
        return e.userMessage();
    } catch (const PrinterProtocolMismatchException &e) {
        return e.message();
    } catch (...) {
        return humanizeError(failure);
    }
}

} // namespace

PrinterCardController::PrinterCardController(Printer printer, std::shared_ptr<AppConfig> config,
    std::function<std::shared_ptr<PrinterService>()> printers, SettingsUi &ui, QObject *parent)
    : QObject(parent)
    , m_printer(std::move(printer))
    , m_config(std::move(config))
    , m_printers(std::move(printers))
    , m_ui(ui)
{ }

PosPrinterCardModel PrinterCardController::model() const
{
    return printer_card::buildModel(m_printer, m_testing, m_lastError, *m_config);
}

void PrinterCardController::setPrinter(Printer printer)
{
    // Compared before m_printer is replaced. A new host list for the same address keeps the
    // failure on the card, while going from one address to another, or to none, drops it.
    if (printer.selectedIp != m_printer.selectedIp) {
        m_lastError.reset();
    }
    m_printer = std::move(printer);
    emit changed();
}

QCoro::Task<void> PrinterCardController::select(std::optional<QString> address)
{
    m_lastError.reset();
    // Copied because saving a role can lead to setPrinter(), which replaces m_printer and its
    // callback while this task still awaits it. No member is used afterwards, so no guard is
    // needed.
    const auto onSelect = m_printer.onSelect;
    if (onSelect) {
        co_await onSelect(std::move(address));
    }
}

QCoro::Task<void> PrinterCardController::setBeeps(bool beeps)
{
    if (!m_printer.selectedIp || m_printer.selectedIp->isEmpty()) {
        co_return;
    }
    const QPointer<PrinterCardController> self(this);
    const std::shared_ptr<AppConfig> config = m_config;
    const QString address = *m_printer.selectedIp;
    std::exception_ptr failure;
    try {
        co_await config->setPrinterBeeps(address, beeps);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        utils::logError(failure, utils::LogErrorOptions().withoutToast());
        m_ui.toast(SettingsUi::failure(
            QStringLiteral("Could not save the beep setting: ") + humanizeError(failure)));
    }
    // Emitted after a failed save too, so that listeners read the switch's value back from the
    // configuration.
    emit changed();
}

QCoro::Task<void> PrinterCardController::trustNewCertificate()
{
    const std::optional<QString> address = m_printer.selectedIp;
    PrinterCertificatePins pins(m_config->preferences());
    // Read before the manager is asked and handed to trustOffered() afterwards, so the approval
    // covers this fingerprint alone. If the printer offers B while the manager approves A, A no
    // longer matches and nothing is trusted.
    const std::optional<QByteArray> shown = address ? pins.offered(*address) : std::nullopt;
    if (!shown) {
        co_return;
    }
    const QPointer<PrinterCardController> self(this);
    SettingsUi &ui = m_ui;
    const bool approved = co_await ui.requireManagerAuth(kTrustReason);
    if (!approved || !self) {
        co_return;
    }
    if (!pins.trustOffered(*address, *shown)) {
        qCWarning(lcPrinter).noquote()
            << QStringLiteral("The new certificate of %1 was not trusted").arg(*address);
        m_ui.toast(SettingsUi::failure(
            QStringLiteral("The certificate was not trusted: the printer offered another one "
                           "meanwhile, or it could not be saved. Try again.")));
        emit changed();
        co_return;
    }
    qCInfo(lcPrinter).noquote()
        << QStringLiteral("A manager trusted the new IPP certificate of %1").arg(*address);
    // Without this, buildModel() would fall back to the stored failure once no certificate is on
    // offer, and the card would read unreachable right after the approval.
    m_lastError.reset();
    emit changed();
    m_ui.toast(SettingsUi::success(QStringLiteral("New certificate trusted for ") + *address));
}

QCoro::Task<void> PrinterCardController::test()
{
    if (!m_printer.selectedIp || m_printer.selectedIp->isEmpty() || m_testing) {
        co_return;
    }
    const QString address = *m_printer.selectedIp;
    const bool label = m_printer.protocol == PrinterProtocol::zpl;
    // Set before the first await, so a second press returns at the check above instead of printing
    // twice.
    m_testing = true;
    m_lastError.reset();
    emit changed();
    const QPointer<PrinterCardController> self(this);
    const std::shared_ptr<PrinterService> printers = m_printers();
    std::exception_ptr failure;
    try {
        // The protocol is checked before the address: a ZPL role gets a label whatever its address
        // is.
        if (label) {
            co_await printers->printTestLabel(address);
        } else if (address == printing::kBuiltInPrinterAddress) {
            co_await printers->testSunmiReceipt();
        } else {
            co_await printers->testReceipt(address);
        }
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch block, and the report at
        // the end awaits.
        failure = std::current_exception();
    }
    if (!failure) {
        if (self) {
            m_ui.toast(SettingsUi::success((label ? QStringLiteral("Test label sent to ")
                                                  : QStringLiteral("Test print sent to "))
                + printer::printerDisplayName(address)));
            m_testing = false;
            emit changed();
        }
        co_return;
    }
    // Logging and reporting go on without the card; the guard below covers just the card's state
    // and notice.
    utils::logError(failure, utils::LogErrorOptions().withoutToast());
    const QString message = testFailureMessage(failure);
    if (self) {
        m_lastError = message;
        m_testing = false;
        emit changed();
        m_ui.toast(SettingsUi::failure(QStringLiteral("Test failed: ") + message));
    }
    utils::PrinterReportOptions options;
    options.hint = {
        { QStringLiteral("location"), QStringLiteral("Printer Test Button") },
        { QStringLiteral("printer"), address },
        { QStringLiteral("platform"), QStringLiteral("mobile") },
    };
    co_await utils::capturePrinterException(failure, QString(), std::move(options));
}
