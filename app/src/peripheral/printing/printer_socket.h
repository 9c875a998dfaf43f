#pragma once

#include "peripheral/printing/printer_link.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <coroutine>

#include <functional>
#include <memory>
#include <optional>

// One socket to a printer and what happened on it. Every signal of the socket wakes the one
// coroutine waiting in `until`, and the first socket error is kept, so a send learns of any error
// raised while it writes, flushes and closes.
class PrinterSocket : public QObject
{
    Q_OBJECT

public:
    // Aborts the socket and frees it once the event loop is back: the last wait may have been
    // woken from inside one of the socket's own signals.
    struct Release
    {
        void operator()(PrinterSocket *socket) const;
    };
    using Handle = std::unique_ptr<PrinterSocket, Release>;

    static Handle make(std::unique_ptr<QAbstractSocket> socket);

    QAbstractSocket &socket() { return *m_socket; }
    const std::optional<QAbstractSocket::SocketError> &error() const { return m_error; }
    const QString &errorText() const { return m_errorText; }
    void forgetError();
    // Reads and drops whatever the printer sends.
    void discardIncoming();

    // Waits until `ready` holds (checked at once and after every signal of the socket) or the
    // deadline passes; false on time-out, or once the socket was ended by endEverySocket. Never
    // throws by itself.
    QCoro::Task<bool> until(const std::function<bool()> &ready, QDeadlineTimer deadline);

    // Ends every printer socket still open, as failed connections, and wakes what waits on them
    // at once: the program is closing and no event loop will bring their news any more, so a send
    // on its way ends now, with its outcome kept, while the services it uses still exist. A send
    // woken here may open the next socket of its printer's lane: call it until it answers 0.
    // Answers how many sockets it ended.
    static int endEverySocket();
    bool ended() const { return m_ended; }

Q_SIGNALS:
    // This socket was ended by endEverySocket (a wait outside `until` listens for it).
    void endedAtClose();

private:
    // Suspends the waiting coroutine until the next signal of the socket or the time-out.
    struct NextChange
    {
        PrinterSocket *link;
        std::chrono::milliseconds limit; // negative: no limit
        bool await_ready() const noexcept { return link->m_ended; }
        void await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept { }
    };

    explicit PrinterSocket(std::unique_ptr<QAbstractSocket> socket);
    ~PrinterSocket() override;
    void wake();
    void endAtClose();

    QAbstractSocket *m_socket;
    std::optional<QAbstractSocket::SocketError> m_error;
    QString m_errorText;
    QTimer m_timeout;
    std::coroutine_handle<> m_waiter;
    bool m_ended = false;
};

namespace printing {

// A TCP connection to the endpoint, open within the time-out. Throws PrinterConnectionException
// (socket, or timeout) when it cannot be opened.
QCoro::Task<PrinterSocket::Handle> connectRaw(
    PrinterEndpoint endpoint, std::chrono::milliseconds timeout);

// True when a TCP connection opens within the time-out; the connection is dropped at once.
QCoro::Task<bool> probeEndpoint(PrinterEndpoint endpoint, std::chrono::milliseconds timeout);

// Writes the document, waits for it to leave and closes the connection, each within its time-out.
// Answers false when anything went wrong on the way, so the printer may hold part of it.
QCoro::Task<bool> sendDocument(
    PrinterSocket &link, QByteArray bytes, const PrinterTransportOptions &options);

// Writes, flushes and closes without time-outs; throws PrinterConnectionException on a socket
// error. The connection is closed also when writing fails.
QCoro::Task<void> sendDocumentUnbounded(PrinterSocket &link, QByteArray bytes);

} // namespace printing
