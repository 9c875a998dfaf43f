/*
 * Delivers one print job to a printer over TLS and checks its answer. The request is encoded
 * first, then the connection is opened under the certificate rule, the caller is told that
 * submission starts, and the request is written. The answer is read in two stages, head and then
 * body, by the same reader, so the status is known before the body is waited for. Opening, head
 * and body each have their own time limit.
 */
#include "peripheral/printing/ipp_exchange.h"

#include "peripheral/printing/ipp_answer_reader.h"
#include "peripheral/printing/ipp_print_job.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "peripheral/printing/printer_exceptions.h"
#include "peripheral/printing/printer_socket.h"
#include "utils/log_categories.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

namespace {

using Kind = PrinterConnectionException::Kind;

// Host carries the configured address, which may differ from the endpoint actually connected to.
// "Connection: close" asks the printer to hang up after its answer, which is also what ends a body
// sent without a length.
QByteArray requestHead(const IppSend &send, qsizetype length)
{
    return "POST /ipp/print HTTP/1.1\r\nHost: " + send.address.toUtf8()
        + ":631\r\nContent-Type: application/ipp\r\nContent-Length: " + QByteArray::number(length)
        + "\r\nConnection: close\r\n\r\n";
}

// Reads into the reader until `enough` holds, the connection ends or the deadline passes.
QCoro::Task<void> readAnswer(PrinterSocket &link, IppAnswerReader &reader,
    const std::function<bool()> &enough, std::chrono::milliseconds limit)
{
    QAbstractSocket &socket = link.socket();
    bool ended = false;
    // The condition does the reading itself. It drains the socket and asks `enough` before looking
    // at the connection state, so an answer whose last bytes arrive together with the disconnect
    // still counts as received.
    const std::function<bool()> settled = [&] {
        reader.feed(socket.readAll());
        if (enough()) {
            return true;
        }
        if (link.error() || socket.state() == QAbstractSocket::UnconnectedState) {
            ended = true;
            return true;
        }
        return false;
    };
    const bool inTime = co_await link.until(settled, QDeadlineTimer(limit));
    if (!inTime) {
        throw PrinterConnectionException(
            Kind::timeout, QStringLiteral("The printer did not answer the IPP job in time"));
    }
    if (!ended) {
        co_return;
    }
    // The remote side closing is a normal way for an answer to end, so that case goes on to the
    // reader, which knows whether the body was allowed to end there.
    if (link.error() && *link.error() != QAbstractSocket::RemoteHostClosedError) {
        throw PrinterConnectionException(
            Kind::socket, QStringLiteral("The IPP connection failed: ") + link.errorText());
    }
    reader.closed();
    if (!enough()) {
        throw PrinterConnectionException(
            Kind::socket, QStringLiteral("The printer closed the connection mid-answer"));
    }
}

// Opens the TLS connection under the pinning rule; throws when it cannot.
QCoro::Task<void> openTls(PrinterSocket &link, QSslSocket &socket, const IppSend &send,
    PrinterCertificatePins &pins, std::chrono::milliseconds limit)
{
    bool platformTrusts = true;
    bool refused = false;
    bool pinWanted = false;
    // Looked up once before connecting, so the whole decision is made against the same pin.
    const std::optional<QByteArray> pinned = pins.pinned(send.address);
    // Judges the certificate now presented and records the consequences: whether it should be
    // pinned, and, if it clashes with an existing pin, its fingerprint. It runs from the error
    // signal with `trusted` false, or after the handshake with true.
    const auto judge = [&](bool trusted) {
        const QByteArray fingerprint
            = PrinterCertificatePins::fingerprintOf(socket.peerCertificate());
        const auto verdict
            = judgePrinterCertificate(send.privateAddress, trusted, fingerprint, pinned);
        pinWanted = verdict == PrinterCertificateVerdict::pinAndAccept;
        if (pinned && verdict == PrinterCertificateVerdict::refuse) {
            // Kept for the printers tab, where a manager can compare it and trust it.
            pins.noteOffered(send.address, fingerprint);
        }
        return verdict != PrinterCertificateVerdict::refuse;
    };
    // Qt needs ignoreSslErrors() to be called while this signal is being handled; otherwise the
    // handshake fails. The verdict must therefore be reached here, without awaiting anything.
    QObject::connect(&socket, &QSslSocket::sslErrors, &link, [&](const QList<QSslError> &) {
        platformTrusts = false;
        if (judge(false)) {
            socket.ignoreSslErrors();
        } else {
            refused = true;
        }
    });
    // The last argument is the name the certificate is verified against, so it is checked for the
    // configured address even when the connection goes to another host.
    socket.connectToHostEncrypted(send.endpoint.host, send.endpoint.port, send.address);
    const std::function<bool()> settled
        = [&] { return socket.isEncrypted() || link.error().has_value() || refused; };
    const bool inTime = co_await link.until(settled, QDeadlineTimer(limit));
    // The handler refers to local variables of this coroutine, so it is removed before any of the
    // exits below.
    QObject::disconnect(&socket, &QSslSocket::sslErrors, &link, nullptr);
    if (!inTime) {
        throw PrinterConnectionException(Kind::timeout,
            QStringLiteral("Opening the IPP connection to %1 timed out").arg(send.address));
    }
    // A certificate the platform trusts still has to be the pinned one.
    if (socket.isEncrypted() && platformTrusts && !judge(true)) {
        refused = true;
    }
    if (refused) {
        qCWarning(lcPrinter).noquote()
            << QStringLiteral("Refused the IPP certificate of %1: it is neither the pinned one "
                              "nor one this machine trusts")
                   .arg(send.address);
        // With a pin on record the caller gets a distinct exception, and the offered fingerprint
        // has already been noted by the judgement. Without one it is an ordinary TLS failure.
        if (pinned) {
            throw PrinterCertificateRefused(send.address);
        }
        throw PrinterConnectionException(Kind::tls,
            QStringLiteral("The printer at %1 presented a certificate that is neither its pinned "
                           "one nor trusted")
                .arg(send.address));
    }
    if (!socket.isEncrypted()) {
        // An absent error equals none of these values, so it is reported as a socket failure.
        const bool tls = link.error() == QAbstractSocket::SslHandshakeFailedError
            || link.error() == QAbstractSocket::SslInternalError
            || link.error() == QAbstractSocket::SslInvalidUserDataError;
        throw PrinterConnectionException(tls ? Kind::tls : Kind::socket,
            QStringLiteral("Opening the IPP connection to %1 failed: %2")
                .arg(send.address, link.errorText()));
    }
    if (pinned) {
        // The pinned certificate again: whatever was offered meanwhile is no longer waiting.
        pins.forgetOffered(send.address);
    }
    // Pinned only now, after the handshake has succeeded; a favourable verdict followed by a
    // failed connection leaves no pin.
    if (pinWanted) {
        pins.pin(send.address, PrinterCertificatePins::fingerprintOf(socket.peerCertificate()));
        qCInfo(lcPrinter).noquote()
            << QStringLiteral("Pinned the IPP certificate of %1").arg(send.address);
    }
}

} // namespace

QCoro::Task<void> exchangeIppPrintJob(
    IppSend send, PrinterTransportOptions options, PrinterCertificatePins &pins)
{
    const QByteArray request
        = IppPrintJobEncoder::encode(send.document, send.jobName, send.address);
    auto owned = std::make_unique<QSslSocket>();
    // Taken before ownership moves into the link, which then keeps the socket alive for this
    // reference.
    QSslSocket &socket = *owned;
    PrinterSocket::Handle link = PrinterSocket::make(std::move(owned));
    co_await openTls(*link, socket, send, pins, options.ippOpenTimeout);

    // Failures in encoding or opening leave before this point, so a caller that was not notified
    // knows that nothing of the request was written.
    if (send.onSubmitting) {
        send.onSubmitting();
    }
    socket.write(requestHead(send, request.size()) + request);
    IppAnswerReader reader(options.ippMaxAnswerBytes);
    const std::function<bool()> headRead = [&reader] { return reader.hasHead(); };
    co_await readAnswer(*link, reader, headRead, options.ippResponseTimeout);

    const std::function<bool()> bodyRead = [&reader] { return reader.complete(); };
    // From here on the body is only drained. The inner catch swallows connection failures,
    // including a time-out, so the caller still gets the HTTP status.
    if (reader.status() != 200) {
        reader.discardBody();
        try {
            co_await readAnswer(*link, reader, bodyRead, options.ippBodyTimeout);
        } catch (const PrinterConnectionException &) {
            // The status says what matters; a body that does not end changes nothing.
        }
        throw IppHttpException(reader.status(), send.jobName, send.address,
            QUrl(QStringLiteral("https://") + send.address + QStringLiteral(":631/ipp/print")));
    }
    co_await readAnswer(*link, reader, bodyRead, options.ippBodyTimeout);
    // Status 200 only says that the HTTP exchange worked; whether the job was accepted is decided
    // by the IPP response in the body.
    validateIppPrintResponse(reader.body());
}
