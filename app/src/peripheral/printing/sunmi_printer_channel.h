#pragma once

#include "peripheral/printing/printing_types.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <memory>

namespace platform {
class BuiltInPrinterClient;
}

enum class SunmiPrinterStatus {
    ready,
    outOfPaper,
    coverOpen,
    overheated,
    unknown,
};

QString sunmiPrinterStatusName(SunmiPrinterStatus status); // "ready", "outOfPaper", ...

// A failure of the built-in printer. `mayHavePrinted` separates the failures where nothing
// printed (the status query failed, the printer was not ready) from those where the document was
// submitted but not confirmed.
class SunmiPrinterException : public std::exception
{
public:
    SunmiPrinterException(SunmiPrinterStatus status, QString message, bool mayHavePrinted);
    SunmiPrinterStatus status() const { return m_status; }
    const QString &message() const { return m_message; }
    bool mayHavePrinted() const { return m_mayHavePrinted; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    SunmiPrinterStatus m_status;
    QString m_message;
    bool m_mayHavePrinted;
    QByteArray m_what;
};

// The waits on the built-in printer's client; tests shorten them.
struct SunmiPrinterOptions
{
    std::chrono::milliseconds statusTimeout { 12000 };
    std::chrono::milliseconds printTimeout { 12000 };
    std::chrono::milliseconds drawerTimeout { 12000 };
};

// The printer built into the terminal, reached through the platform's client. One shared
// instance serves the process; tests make their own over a recording client.
class SunmiPrinterChannel
{
public:
    using Options = SunmiPrinterOptions;

    explicit SunmiPrinterChannel(
        std::shared_ptr<platform::BuiltInPrinterClient> client, Options options = {});

    // Created at first use over this machine's client (none on desktop Linux).
    static SunmiPrinterChannel &instance();

    QCoro::Task<bool> isAvailable();
    QCoro::Task<QVariantMap> getDiagnostics();
    // Prints when the printer reports itself ready; throws SunmiPrinterException otherwise.
    QCoro::Task<void> printRaw(QByteArray bytes);
    // Fails when the client fails or does not answer in time.
    QCoro::Task<void> openDrawer();

    static SunmiPrinterStatus statusToEnum(const std::optional<QString> &status);

private:
    std::shared_ptr<platform::BuiltInPrinterClient> m_client;
    Options m_options;
};

// The dispatch outcome of one document printed on the channel: confirmed is dispatched, a failure
// that may have printed is uncertain, one that did not is not sent.
QCoro::Task<PrintDispatchOutcome> sunmiPrintWithOutcome(
    SunmiPrinterChannel &channel, QByteArray bytes);
