#include "peripheral/printing/ipp_exchange.h"

#include "peripheral/printing/ipp_print_job.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "peripheral/printing/printer_exceptions.h"
#include "peripheral/printing/printer_socket.h"
#include "utils/log_categories.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

namespace {

constexpr qsizetype kMaxHeadBytes = 16384;

using Kind = PrinterConnectionException::Kind;

PrinterConnectionException malformedAnswer(const QString &why)
{
    return PrinterConnectionException(
        Kind::socket, QStringLiteral("Malformed HTTP answer: ") + why);
}

// Reads one HTTP/1.1 answer as it arrives: the head, then a body framed by Content-Length,
// chunked transfer coding or the end of the connection.
class IppAnswerReader
{
public:
    explicit IppAnswerReader(qsizetype maxBody)
        : m_maxBody(maxBody)
    { }

    bool hasHead() const { return m_headDone; }
    int status() const { return m_status; }
    bool complete() const { return m_complete; }
    const QByteArray &body() const { return m_body; }
    // A failure status's body is read to its end but not kept.
    void discardBody() { m_discard = true; }

    void feed(const QByteArray &bytes)
    {
        m_pending += bytes;
        if (!m_headDone) {
            readHead();
        }
        if (m_headDone && !m_complete) {
            readBody();
        }
    }

    // The connection ended: complete for a body that runs to the end, else cut short.
    void closed()
    {
        if (m_complete) {
            return;
        }
        if (m_headDone && m_framing == Framing::toClose) {
            m_complete = true;
            return;
        }
        throw PrinterConnectionException(
            Kind::socket, QStringLiteral("The printer closed the connection mid-answer"));
    }

private:
    enum class Framing { length, chunked, toClose };

    void readHead()
    {
        const qsizetype end = m_pending.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_pending.size() > kMaxHeadBytes) {
                throw malformedAnswer(QStringLiteral("the head is too long"));
            }
            return;
        }
        const QList<QByteArray> lines = m_pending.left(end).split('\n');
        m_pending.remove(0, end + 4);
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool ok = false;
        m_status = statusLine.size() >= 2 ? statusLine[1].toInt(&ok) : 0;
        if (!ok || !statusLine[0].startsWith("HTTP/1.")) {
            throw malformedAnswer(QStringLiteral("no status line"));
        }
        m_framing = Framing::toClose;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
                m_framing = Framing::chunked;
            } else if (name == "content-length" && m_framing != Framing::chunked) {
                m_remaining = value.toLongLong(&ok);
                if (!ok || m_remaining < 0) {
                    throw malformedAnswer(QStringLiteral("a bad Content-Length"));
                }
                m_framing = Framing::length;
            }
        }
        m_headDone = true;
    }

    void keep(const QByteArray &part)
    {
        if (m_discard) {
            return;
        }
        if (m_body.size() + part.size() > m_maxBody) {
            throw IppFormatException(QStringLiteral("IPP response exceeds the supported size"));
        }
        m_body += part;
    }

    void readBody()
    {
        switch (m_framing) {
        case Framing::toClose:
            keep(m_pending);
            m_pending.clear();
            return;
        case Framing::length: {
            const QByteArray part = m_pending.left(m_remaining);
            keep(part);
            m_pending.remove(0, part.size());
            m_remaining -= part.size();
            m_complete = m_remaining == 0;
            return;
        }
        case Framing::chunked:
            readChunks();
            return;
        }
    }

    void readChunks()
    {
        for (;;) {
            if (m_remaining > 0) { // inside a chunk's data
                const QByteArray part = m_pending.left(m_remaining);
                keep(part);
                m_pending.remove(0, part.size());
                m_remaining -= part.size();
                if (m_remaining > 0) {
                    return;
                }
                m_remaining = -2; // the data's closing CRLF comes next
            }
            const qsizetype lineEnd = m_pending.indexOf("\r\n");
            if (lineEnd < 0) {
                if (m_pending.size() > kMaxHeadBytes) {
                    throw malformedAnswer(QStringLiteral("a chunk line is too long"));
                }
                return;
            }
            const QByteArray line = m_pending.left(lineEnd).trimmed();
            m_pending.remove(0, lineEnd + 2);
            if (m_remaining == -2) {
                m_remaining = 0;
                continue;
            }
            if (m_inTrailer) {
                if (line.isEmpty()) {
                    m_complete = true;
                    return;
                }
                continue;
            }
            bool ok = false;
            const qsizetype size = line.split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                throw malformedAnswer(QStringLiteral("a bad chunk size"));
            }
            if (size == 0) {
                m_inTrailer = true;
                continue;
            }
            m_remaining = size;
        }
    }

    qsizetype m_maxBody;
    QByteArray m_pending;
    QByteArray m_body;
    bool m_headDone = false;
    bool m_complete = false;
    bool m_discard = false;
    bool m_inTrailer = false;
    int m_status = 0;
    Framing m_framing = Framing::toClose;
    qsizetype m_remaining = 0;
};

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
    const auto judge = [&](bool trusted) {
        const QByteArray fingerprint
            = PrinterCertificatePins::fingerprintOf(socket.peerCertificate());
        const auto verdict = judgePrinterCertificate(
            send.privateAddress, trusted, fingerprint, pins.pinned(send.address));
        pinWanted = verdict == PrinterCertificateVerdict::pinAndAccept;
        return verdict != PrinterCertificateVerdict::refuse;
    };
    QObject::connect(&socket, &QSslSocket::sslErrors, &link, [&](const QList<QSslError> &) {
        platformTrusts = false;
        if (judge(false)) {
            socket.ignoreSslErrors();
        } else {
            refused = true;
        }
    });
    socket.connectToHostEncrypted(send.endpoint.host, send.endpoint.port, send.address);
    const std::function<bool()> settled
        = [&] { return socket.isEncrypted() || link.error().has_value() || refused; };
    const bool inTime = co_await link.until(settled, QDeadlineTimer(limit));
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
        throw PrinterConnectionException(Kind::tls,
            QStringLiteral("The printer at %1 presented a certificate that is neither its pinned "
                           "one nor trusted")
                .arg(send.address));
    }
    if (!socket.isEncrypted()) {
        const bool tls = link.error() == QAbstractSocket::SslHandshakeFailedError
            || link.error() == QAbstractSocket::SslInternalError
            || link.error() == QAbstractSocket::SslInvalidUserDataError;
        throw PrinterConnectionException(tls ? Kind::tls : Kind::socket,
            QStringLiteral("Opening the IPP connection to %1 failed: %2")
                .arg(send.address, link.errorText()));
    }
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
    QSslSocket &socket = *owned;
    PrinterSocket::Handle link = PrinterSocket::make(std::move(owned));
    co_await openTls(*link, socket, send, pins, options.ippOpenTimeout);

    if (send.onSubmitting) {
        send.onSubmitting();
    }
    socket.write(requestHead(send, request.size()) + request);
    IppAnswerReader reader(options.ippMaxAnswerBytes);
    const std::function<bool()> headRead = [&reader] { return reader.hasHead(); };
    co_await readAnswer(*link, reader, headRead, options.ippResponseTimeout);

    const std::function<bool()> bodyRead = [&reader] { return reader.complete(); };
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
    validateIppPrintResponse(reader.body());
}
