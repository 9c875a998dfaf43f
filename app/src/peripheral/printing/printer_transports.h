#pragma once

#include "peripheral/printing/printer_link.h"
#include "peripheral/printing/printing_types.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class PrinterCertificatePins;
class PrinterSocket;
class SunmiPrinterChannel;

// What the transports reach printers with. The defaults reach every address directly, with the
// real time-outs and the shared built-in printer.
struct PrinterTransportSetup
{
    PrinterEndpointResolver resolve = directPrinterEndpoint;
    PrinterTransportOptions options;
    std::shared_ptr<PrinterCertificatePins> pins;
    SunmiPrinterChannel *builtIn = nullptr; // none: SunmiPrinterChannel::instance()
    // The subnets discovery sweeps; none: those of the machine's own interfaces.
    std::function<QStringList()> discoverySubnets;
};

// The byte-level delivery of finished documents: raw TCP to port 9100, one IPP Print-Job over
// HTTPS on port 631 for labels, or the built-in printer. Every dispatch ends with an outcome.
class PrinterTransports
{
public:
    PrinterTransports(std::shared_ptr<AppConfig> config, PrinterTransportSetup setup);
    ~PrinterTransports();

    // Sends a document (receipts beep unless silent); never throws.
    QCoro::Task<PrintDispatchOutcome> dispatchDeliveryBytes(
        QString target, QByteArray bytes, QString documentName, QString jobName);
    // The bytes with the beeper command appended, or unchanged for labels, the built-in printer
    // and silent printers.
    QByteArray withPrinterBeep(
        const QString &target, const QByteArray &bytes, const QString &documentName) const;

    // raw9100 or ipp, whichever port answers first; raw9100 uncached when neither does.
    QCoro::Task<PrinterTransport> detectTransport(QString address);
    QCoro::Task<bool> probePort(
        QString host, quint16 port, std::optional<std::chrono::milliseconds> timeout = {});
    QCoro::Task<bool> testConnection(QString address);
    // Whether the receipt printer at the address takes a document again: one that prints
    // nothing (ESC @, with which every receipt begins) is sent on its raw port and must be read
    // and its connection closed within the usual waits of a send. Never throws.
    QCoro::Task<bool> printerReads(QString address);
    // The test label's direct send: true, or PrinterUnreachableException when the printer cannot
    // be reached; IPP rejections and malformed answers pass with their own texts.
    QCoro::Task<bool> sendRawToPrinter(QString address, QByteArray bytes);
    QCoro::Task<void> sendViaRaw9100(PrinterSocket &socket, QByteArray bytes);

    QCoro::Task<void> sendViaIpp(QString address, QByteArray bytes, QString jobName,
        std::function<void()> onSubmitting = {});
    QCoro::Task<PrintDispatchOutcome> dispatchIpp(
        QString address, QByteArray bytes, QString jobName);
    static bool isPrivateAddress(const QString &host);

    bool isLabelPrinterIp(const QString &address) const;
    bool isEscPosPrinterIp(const QString &address) const;

    // The two console lines of a printer failure.
    static void logError(const QString &error, const QString &stackTrace);

    std::optional<PrinterTransport> cachedTransport(const QString &address) const;
    // Keeps a transport found by other means (discovery) for later sends.
    void rememberTransport(const QString &address, PrinterTransport transport);
    const PrinterTransportSetup &setup() const { return m_setup; }
    SunmiPrinterChannel &builtInPrinter() const;

private:
    PrinterEndpoint endpoint(const QString &address, quint16 port) const;

    std::shared_ptr<AppConfig> m_config;
    PrinterTransportSetup m_setup;
    QHash<QString, PrinterTransport> m_transportCache;
};
