#include "peripheral/printing/printer_socket.h"

#include "peripheral/printing/printer_exceptions.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>

PrinterEndpoint directPrinterEndpoint(const QString &address, quint16 port)
{
    // "127.0.0.1:9101": a printer on this machine listening on a port of its own (a stand-in
    // printer beside a local back office). Only loopback addresses may name a port, so a
    // printer on the network is always reached on the standard ports.
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        const QHostAddress host(address.left(colon));
        bool numeric = false;
        const uint own = address.mid(colon + 1).toUInt(&numeric);
        if (numeric && own > 0 && own <= 65535 && host.protocol() == QAbstractSocket::IPv4Protocol
            && host.isLoopback()) {
            return PrinterEndpoint { host.toString(), quint16(own) };
        }
    }
    return PrinterEndpoint { address, port };
}

void PrinterSocket::Release::operator()(PrinterSocket *socket) const
{
    socket->m_timeout.stop();
    socket->m_waiter = nullptr;
    socket->m_socket->disconnect(socket);
    socket->m_socket->abort();
    socket->deleteLater();
}

PrinterSocket::Handle PrinterSocket::make(std::unique_ptr<QAbstractSocket> socket)
{
    return Handle(new PrinterSocket(std::move(socket)));
}

PrinterSocket::PrinterSocket(std::unique_ptr<QAbstractSocket> socket)
    : m_socket(socket.release())
{
    m_socket->setParent(this);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &PrinterSocket::wake);
    const auto wake = [this] { this->wake(); }; // any signal may settle the wait
    connect(m_socket, &QAbstractSocket::stateChanged, this, wake);
    connect(m_socket, &QIODevice::readyRead, this, wake);
    connect(m_socket, &QIODevice::bytesWritten, this, wake);
    if (auto *tls = qobject_cast<QSslSocket *>(m_socket)) {
        connect(tls, &QSslSocket::encrypted, this, wake);
    }
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
        [this](QAbstractSocket::SocketError error) {
            if (!m_error) {
                m_error = error;
                m_errorText = m_socket->errorString();
            }
            this->wake();
        });
}

void PrinterSocket::wake()
{
    m_timeout.stop();
    if (const auto waiter = std::exchange(m_waiter, nullptr)) {
        waiter.resume();
    }
}

void PrinterSocket::NextChange::await_suspend(std::coroutine_handle<> waiter)
{
    link->m_waiter = waiter;
    if (limit.count() >= 0) {
        link->m_timeout.start(limit);
    }
}

void PrinterSocket::forgetError()
{
    m_error.reset();
    m_errorText.clear();
}

void PrinterSocket::discardIncoming()
{
    connect(m_socket, &QIODevice::readyRead, this, [this] { m_socket->readAll(); });
}

QCoro::Task<bool> PrinterSocket::until(const std::function<bool()> &ready, QDeadlineTimer deadline)
{
    for (;;) {
        if (ready()) {
            co_return true;
        }
        if (deadline.hasExpired()) {
            co_return false;
        }
        const auto left = deadline.isForever()
            ? std::chrono::milliseconds(-1)
            : std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
        co_await NextChange { this, left };
    }
}

namespace printing {

QCoro::Task<PrinterSocket::Handle> connectRaw(
    PrinterEndpoint endpoint, std::chrono::milliseconds timeout)
{
    PrinterSocket::Handle link = PrinterSocket::make(std::make_unique<QTcpSocket>());
    QAbstractSocket &socket = link->socket();
    PrinterSocket *watch = link.get();
    socket.connectToHost(endpoint.host, endpoint.port);
    const std::function<bool()> settled = [&socket, watch] {
        return socket.state() == QAbstractSocket::ConnectedState || watch->error().has_value();
    };
    const bool inTime = co_await link->until(settled, QDeadlineTimer(timeout));
    if (!inTime) {
        throw PrinterConnectionException(PrinterConnectionException::Kind::timeout,
            QStringLiteral("Connection to %1:%2 timed out").arg(endpoint.host).arg(endpoint.port));
    }
    if (socket.state() != QAbstractSocket::ConnectedState) {
        throw PrinterConnectionException(PrinterConnectionException::Kind::socket,
            QStringLiteral("Connection to %1:%2 failed: %3")
                .arg(endpoint.host)
                .arg(endpoint.port)
                .arg(link->errorText()));
    }
    co_return link;
}

QCoro::Task<bool> probeEndpoint(PrinterEndpoint endpoint, std::chrono::milliseconds timeout)
{
    try {
        const PrinterSocket::Handle link = co_await connectRaw(std::move(endpoint), timeout);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> sendDocument(
    PrinterSocket &link, QByteArray bytes, const PrinterTransportOptions &options)
{
    QAbstractSocket &socket = link.socket();
    link.forgetError();
    link.discardIncoming();
    if (socket.write(bytes) != bytes.size()) {
        co_return false;
    }
    const std::function<bool()> flushed
        = [&socket, &link] { return socket.bytesToWrite() == 0 || link.error().has_value(); };
    const bool flushedInTime = co_await link.until(flushed, QDeadlineTimer(options.flushTimeout));
    if (!flushedInTime || link.error()) {
        co_return false;
    }
    socket.disconnectFromHost();
    const std::function<bool()> closed = [&socket, &link] {
        return socket.state() == QAbstractSocket::UnconnectedState || link.error().has_value();
    };
    const bool closedInTime = co_await link.until(closed, QDeadlineTimer(options.closeTimeout));
    if (!closedInTime) {
        co_return false;
    }
    co_return !link.error().has_value();
}

QCoro::Task<void> sendDocumentUnbounded(PrinterSocket &link, QByteArray bytes)
{
    QAbstractSocket &socket = link.socket();
    link.forgetError();
    link.discardIncoming();
    socket.write(bytes);
    const std::function<bool()> flushed
        = [&socket, &link] { return socket.bytesToWrite() == 0 || link.error().has_value(); };
    co_await link.until(flushed, QDeadlineTimer(QDeadlineTimer::Forever));
    if (!link.error()) {
        socket.disconnectFromHost();
        const std::function<bool()> closed = [&socket, &link] {
            return socket.state() == QAbstractSocket::UnconnectedState || link.error().has_value();
        };
        co_await link.until(closed, QDeadlineTimer(QDeadlineTimer::Forever));
    }
    if (link.error()) {
        socket.abort();
        throw PrinterConnectionException(PrinterConnectionException::Kind::socket,
            QStringLiteral("Sending to the printer failed: ") + link.errorText());
    }
}

} // namespace printing
