#include "peripheral/printer_service.h"

#include "config/app_config.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "peripheral/printing/printer_exceptions.h"
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/printing/printer_transports.h"
#include "peripheral/printing/sunmi_printer_channel.h"
#include "utils/logging.h"

#include "platform/crash_report.h"

#include <QDateTime>

namespace {

PrinterTransportSetup directSetup(const AppConfig &config)
{
    PrinterTransportSetup setup;
    setup.pins = std::make_shared<PrinterCertificatePins>(config.preferences());
    return setup;
}

} // namespace

PrinterService::PrinterService(std::shared_ptr<AppConfig> config)
    : PrinterService(config, directSetup(*config))
{ }

PrinterService::PrinterService(std::shared_ptr<AppConfig> config, PrinterTransportSetup setup)
    : m_config(config)
    , m_transports(std::make_unique<PrinterTransports>(config, std::move(setup)))
    , m_ledger(std::make_unique<PrintDeliveryStore>(
          std::make_shared<PrefsPrintDeliveryPersistence>(config->preferences())))
{ }

PrinterService::~PrinterService() = default;

QCoro::Task<PrintDispatchOutcome> PrinterService::dispatchDeliveryBytes(
    QString target, QByteArray bytes, QString documentName, QString jobName)
{
    return m_transports->dispatchDeliveryBytes(
        std::move(target), std::move(bytes), std::move(documentName), std::move(jobName));
}

QByteArray PrinterService::withPrinterBeep(
    const QString &target, const QByteArray &bytes, const QString &documentName) const
{
    return m_transports->withPrinterBeep(target, bytes, documentName);
}

QCoro::Task<PrinterTransport> PrinterService::detectTransport(QString address)
{
    return m_transports->detectTransport(std::move(address));
}

QCoro::Task<bool> PrinterService::probePort(
    QString host, quint16 port, std::optional<std::chrono::milliseconds> timeout)
{
    return m_transports->probePort(std::move(host), port, timeout);
}

QCoro::Task<bool> PrinterService::testConnection(QString address)
{
    return m_transports->testConnection(std::move(address));
}

QCoro::Task<bool> PrinterService::sendRawToPrinter(QString address, QByteArray bytes)
{
    return m_transports->sendRawToPrinter(std::move(address), std::move(bytes));
}

QCoro::Task<void> PrinterService::sendViaRaw9100(PrinterSocket &socket, QByteArray bytes)
{
    return m_transports->sendViaRaw9100(socket, std::move(bytes));
}

QCoro::Task<void> PrinterService::sendViaIpp(
    QString address, QByteArray bytes, QString jobName, std::function<void()> onSubmitting)
{
    return m_transports->sendViaIpp(
        std::move(address), std::move(bytes), std::move(jobName), std::move(onSubmitting));
}

QCoro::Task<PrintDispatchOutcome> PrinterService::dispatchIpp(
    QString address, QByteArray bytes, QString jobName)
{
    return m_transports->dispatchIpp(std::move(address), std::move(bytes), std::move(jobName));
}

bool PrinterService::isPrivateAddress(const QString &host)
{
    return PrinterTransports::isPrivateAddress(host);
}

bool PrinterService::isLabelPrinterIp(const QString &address) const
{
    return m_transports->isLabelPrinterIp(address);
}

bool PrinterService::isEscPosPrinterIp(const QString &address) const
{
    return m_transports->isEscPosPrinterIp(address);
}

void PrinterService::logError(const QString &error, const QString &stackTrace)
{
    PrinterTransports::logError(error, stackTrace);
}

QCoro::Task<void> PrinterService::openSunmiCashDrawer()
{
    std::exception_ptr failure;
    try {
        co_await m_transports->builtInPrinter().openDrawer();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    logError(printerFailureText(failure), QString());
    co_await utils::capturePrinterException(failure, QString());
    std::rethrow_exception(failure);
}

QCoro::Task<void> PrinterService::sendToSunmi(QByteArray bytes)
{
    platform::Breadcrumb crumb;
    crumb.message = QStringLiteral("Dispatching Sunmi built-in print");
    crumb.category = QStringLiteral("printer");
    crumb.level = platform::ReportLevel::Info;
    crumb.timestamp = QDateTime::currentDateTimeUtc();
    crumb.data = QVariantMap {
        { QStringLiteral("jobName"), QStringLiteral("SunmiTest") },
        { QStringLiteral("bytes"), bytes.size() },
    };
    platform::CrashReportClient::instance().addBreadcrumb(crumb);
    std::exception_ptr failure;
    try {
        co_await m_transports->builtInPrinter().printRaw(std::move(bytes));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    logError(printerFailureText(failure), QString());
    co_await utils::capturePrinterException(failure, QString());
    std::rethrow_exception(failure);
}
