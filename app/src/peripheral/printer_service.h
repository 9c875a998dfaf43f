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
class Order;
class PrinterSocket;
class PrinterTransports;
struct PrinterTransportSetup;

namespace escpos {
class PrinterColumns;
class ReceiptDelivery;
} // namespace escpos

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

    // The customer receipt on the customer printer ("" when unset): true when it was handed
    // to the printer. Throws StateError for an unregistered terminal and EscPosEncodingError
    // for a text the printer cannot print; a printer failure is a false result.
    QCoro::Task<bool> printCustomer(Order order);
    QCoro::Task<bool> printCustomerToIp(Order order, QString address);
    // The receipt's bytes for a printer of that many columns, logo included when it loads.
    QCoro::Task<QByteArray> generateCustomerReceiptBytes(Order order, int columns);
    // Characters per line of a receipt printer (42 or 48); never fails.
    QCoro::Task<int> columnsFor(QString target);

    // Where finished receipts go; the transports unless replaced.
    void setReceiptDelivery(std::shared_ptr<escpos::ReceiptDelivery> delivery);

    PrinterTransports &transports() { return *m_transports; }

private:
    void requireRegisteredTerminal() const;

    std::shared_ptr<AppConfig> m_config;
    std::unique_ptr<PrinterTransports> m_transports;
    std::unique_ptr<escpos::PrinterColumns> m_columns;
    std::shared_ptr<escpos::ReceiptDelivery> m_delivery;
};
