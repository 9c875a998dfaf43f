#include "peripheral/printing/printer_socket.h"

#include "peripheral/printing/printer_exceptions.h"
#include "utils/clock.h"
#include "utils/completion_signal.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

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

namespace {

// Every printer socket that exists, for endEverySocket.
QSet<PrinterSocket *> &liveSockets()
{
    static QSet<PrinterSocket *> sockets;
    return sockets;
}

} // namespace

PrinterSocket::Handle PrinterSocket::make(std::unique_ptr<QAbstractSocket> socket)
{
    return Handle(new PrinterSocket(std::move(socket)));
}

PrinterSocket::PrinterSocket(std::unique_ptr<QAbstractSocket> socket)
    : m_socket(socket.release())
{
    m_socket->setParent(this);
    liveSockets().insert(this);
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

PrinterSocket::~PrinterSocket()
{
    liveSockets().remove(this);
}

int PrinterSocket::endEverySocket()
{
    int ended = 0;
    // Ending one socket resumes its sender, which may free sockets or open new ones: each is
    // looked up again before it is ended.
    const QList<PrinterSocket *> sockets = liveSockets().values();
    for (PrinterSocket *socket : sockets) {
        if (liveSockets().contains(socket) && !socket->m_ended) {
            socket->endAtClose();
            ++ended;
        }
    }
    return ended;
}

void PrinterSocket::endAtClose()
{
    m_ended = true;
    if (!m_error) {
        m_error = QAbstractSocket::OperationError;
        m_errorText = QStringLiteral("The program closed while printing");
    }
    const QPointer<PrinterSocket> self(this);
    m_socket->disconnect(this);
    m_socket->abort();
    Q_EMIT endedAtClose();
    if (self) {
        wake();
    }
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
        if (m_ended || deadline.hasExpired()) {
            co_return false;
        }
        const auto left = deadline.isForever()
            ? std::chrono::milliseconds(-1)
            : std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
        co_await NextChange { this, left };
    }
}

namespace printing {

namespace {

// The bytes are with the operating system. Closes the sending side only and waits up to `wait`
// for the printer to close its side: a clean close is a document handed over. No word in that
// time (a printer that takes connections and never reads them), a reset or an error means the
// printer may have dropped part of it or all. Qt reports a reset as an ordinary close, so the
// wait reads the connection itself.
QCoro::Task<bool> awaitPrinterClose(PrinterSocket &link, std::chrono::milliseconds wait)
{
    QAbstractSocket &socket = link.socket();
    const int own = ::dup(int(socket.socketDescriptor()));
    if (own < 0) {
        co_return false;
    }
    // The connection lives on in `own`; Qt lets go of its descriptor without a word on the wire.
    link.forgetError();
    socket.abort();
    bool handedOver = ::shutdown(own, SHUT_WR) == 0;
    QSocketNotifier readable(own, QSocketNotifier::Read);
    // Awaited through a signal of our own: the notifier's signal carries Qt's private tag, which
    // QCoro's signal awaiter binds to a null reference.
    CompletionSignal readableAgain;
    QObject::connect(
        &readable, &QSocketNotifier::activated, &readableAgain, &CompletionSignal::done);
    // The close of the program ends the wait: what the printer has not confirmed stays in doubt.
    QObject::connect(&link, &PrinterSocket::endedAtClose, &readableAgain, &CompletionSignal::done);
    // The limit passes by the program's clock (which tests move by hand) or by the wait's own
    // timer, which runs in real time: whichever comes first.
    const std::chrono::milliseconds deadline = Clock::instance().elapsed() + wait;
    const QDeadlineTimer timer(wait);
    while (handedOver) {
        if (link.ended()) {
            handedOver = false;
            break;
        }
        // What the printer said is read before the time is checked: a terminal that was kept busy
        // past the limit finds the close the printer made within it.
        char buffer[512];
        const ssize_t got = ::recv(own, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0) {
            break; // the printer closed its side
        }
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            handedOver = false; // reset, or another failure of the connection
            break;
        }
        const std::chrono::milliseconds left = std::min(deadline - Clock::instance().elapsed(),
            std::chrono::milliseconds(timer.remainingTime()));
        if (left <= std::chrono::milliseconds(0)) {
            handedOver = false; // the printer has not read to the end of it
            break;
        }
        if (got > 0) {
            continue; // status bytes the printer sends: read past them
        }
        auto activated = qCoro(&readableAgain, &CompletionSignal::done, left);
        co_await std::move(activated);
    }
    readable.setEnabled(false);
    ::close(own);
    co_return handedOver;
}

} // namespace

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
    co_return co_await awaitPrinterClose(link, options.printerCloseWait);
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
