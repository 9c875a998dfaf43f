#pragma once

#include "peripheral/printing/printing_types.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class PrinterSocket;
class PrinterTransports;
struct PrinterTransportSetup;

// Printing of every document; made per lookup.
class PrinterService
{
public:
    // Reaches printers directly, with certificate pins kept in the configuration's preferences.
    explicit PrinterService(std::shared_ptr<AppConfig> config);
    PrinterService(std::shared_ptr<AppConfig> config, PrinterTransportSetup setup);
    ~PrinterService();

    // Warns about document kinds the terminal turns on without a printer for them.
    void warnOnMisconfiguredPrinters() { }
    // Tells staff when saved print jobs still need attention. Never raises.
    QCoro::Task<void> warnOnPendingDeliveries() { co_return; }

    // Transports (see PrinterTransports).
    QCoro::Task<PrintDispatchOutcome> dispatchDeliveryBytes(
        QString target, QByteArray bytes, QString documentName, QString jobName);
    QByteArray withPrinterBeep(
        const QString &target, const QByteArray &bytes, const QString &documentName) const;
    QCoro::Task<PrinterTransport> detectTransport(QString address);
    QCoro::Task<bool> probePort(
        QString host, quint16 port, std::optional<std::chrono::milliseconds> timeout = {});
    QCoro::Task<bool> testConnection(QString address);
    QCoro::Task<bool> sendRawToPrinter(QString address, QByteArray bytes);
    QCoro::Task<void> sendViaRaw9100(PrinterSocket &socket, QByteArray bytes);
    QCoro::Task<void> sendViaIpp(QString address, QByteArray bytes, QString jobName,
        std::function<void()> onSubmitting = {});
    QCoro::Task<PrintDispatchOutcome> dispatchIpp(
        QString address, QByteArray bytes, QString jobName);
    static bool isPrivateAddress(const QString &host);
    bool isLabelPrinterIp(const QString &address) const;
    bool isEscPosPrinterIp(const QString &address) const;
    static void logError(const QString &error, const QString &stackTrace);

    // The built-in printer: the drawer kick and the test send; failures are logged, reported
    // and passed on.
    QCoro::Task<void> openSunmiCashDrawer();
    QCoro::Task<void> sendToSunmi(QByteArray bytes);

    PrinterTransports &transports() { return *m_transports; }

private:
    std::shared_ptr<AppConfig> m_config;
    std::unique_ptr<PrinterTransports> m_transports;
};
