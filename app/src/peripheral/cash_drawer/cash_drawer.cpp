#include "peripheral/cash_drawer/cash_drawer.h"

#include "config/app_config.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_socket.h"
#include "peripheral/printing/printer_transports.h"
#include "utils/completion_signal.h"
#include "utils/timers.h"

#include <QCoroSignal>
#include <QDeadlineTimer>

#include <algorithm>

CashDrawerError::CashDrawerError(const QString &message, QString result)
    : std::runtime_error(message.toStdString())
    , m_result(std::move(result))
{ }

CashDrawerPulse::CashDrawerPulse(std::shared_ptr<AppConfig> config,
    std::shared_ptr<PrinterService> printers, CashDrawerOptions options)
    : m_config(std::move(config))
    , m_printers(std::move(printers))
    , m_options(std::move(options))
{ }

QByteArray CashDrawerPulse::initialiseBytes()
{
    return QByteArray::fromHex("1b40");
}

QByteArray CashDrawerPulse::pulseBytes()
{
    return QByteArray::fromHex("1b7030"
                               "3330");
}

QCoro::Task<void> CashDrawerPulse::pulse()
{
    // The printer's lane is named by its address as configured, as the receipts' is.
    const QString configured = m_config->customerPrinterIp().value_or(QString());
    const QString address = configured.trimmed();
    if (address.isEmpty()) {
        throw CashDrawerError(kNoPrinter);
    }
    // A job of the printer's own lane: never between the bytes of a receipt or under another
    // sender's connection, and after whatever was queued for that printer before it.
    const std::shared_ptr<PrinterService> printers = m_printers;
    const QDeadlineTimer start(m_options.startWithin);
    std::function<QCoro::Task<void>()> job;
    if (address == kBuiltInAddress) {
        job = [printers, start] { return openBuiltIn(printers, start); };
    } else {
        job = [this, address, start] { return pulseOverNetwork(address, start); };
    }
    co_await printers->inLane(configured, job);
}

QCoro::Task<void> CashDrawerPulse::openBuiltIn(
    std::shared_ptr<PrinterService> printers, QDeadlineTimer start)
{
    if (start.hasExpired()) {
        throw CashDrawerError(kUnreachable + kConnectionTimeout, kConnectionTimeout);
    }
    co_await printers->openSunmiCashDrawer();
}

QCoro::Task<void> CashDrawerPulse::pulseOverNetwork(QString address, QDeadlineTimer start)
{
    const PrinterEndpoint endpoint = m_printers->transports().setup().resolve(address, kPort);
    PrinterSocket::Handle link;
    try {
        // The lane came too late, or the printer does not answer before the limit: no pulse.
        if (start.hasExpired()) {
            throw CashDrawerError(kConnectionTimeout);
        }
        const std::chrono::milliseconds left(std::max<qint64>(1, start.remainingTime()));
        link = co_await printing::connectRaw(endpoint, std::min(m_options.connectTimeout, left));
    } catch (...) {
        // Whatever kept the connection from opening, the printer client reports it as a time-out.
        throw CashDrawerError(kUnreachable + kConnectionTimeout, kConnectionTimeout);
    }
    QAbstractSocket &socket = link->socket();
    PrinterSocket *watch = link.get();
    link->discardIncoming();
    const QByteArray bytes = initialiseBytes() + pulseBytes();
    const std::function<bool()> flushed
        = [&socket, watch] { return socket.bytesToWrite() == 0 || watch->error().has_value(); };
    bool written = socket.write(bytes) == bytes.size();
    if (written) {
        written = co_await link->until(flushed, QDeadlineTimer(m_options.connectTimeout));
    }
    if (!written || link->error()) {
        throw CashDrawerError(kUnreachable + kConnectionTimeout, kConnectionTimeout);
    }
    // The drawer fires while the connection is open; closing at once may cut the pulse.
    const std::shared_ptr<Timers> timers
        = m_options.timers ? m_options.timers : Timers::eventLoop();
    CompletionSignal held;
    const Timers::Handle wait = timers->after(m_options.hold, [&held] { held.finish(); });
    // A printer that closes or resets the connection meanwhile may never have fired the drawer:
    // that is a failure, not an open drawer.
    const auto peerGone = [&held] { held.finish(); };
    QObject::connect(&socket, &QAbstractSocket::disconnected, &held, peerGone);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &held, peerGone);
    const auto lost = [&socket, watch] {
        return watch->error().has_value() || socket.state() != QAbstractSocket::ConnectedState;
    };
    if (!lost()) {
        co_await qCoro(&held, &CompletionSignal::done);
    }
    if (lost()) {
        throw CashDrawerError(kConnectionLost);
    }
    socket.disconnectFromHost();
    const std::function<bool()> closed = [&socket, watch] {
        return socket.state() == QAbstractSocket::UnconnectedState || watch->error().has_value();
    };
    co_await link->until(closed, QDeadlineTimer(m_options.connectTimeout));
}
