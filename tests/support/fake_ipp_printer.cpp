/*
 * Plays a TLS server that collects each request until it is complete, records it and writes back
 * the one scripted answer. incomingConnection() takes every socket itself, so none waits in
 * QTcpServer's pending queue. Bytes gather per socket in m_partial until onReadyRead() sees the
 * head and the announced body, then move to m_requests, and answer() frames the reply from
 * m_answer.
 */
#include "fake_ipp_printer.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>

#include <stdexcept>

namespace {

QByteArray readFixture(const QString &name)
{
    QFile file(QStringLiteral(POS_TEST_FIXTURES_DIR "/ipp/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("missing IPP fixture " + name.toStdString());
    }
    return file.readAll();
}

// A body of 2500 bytes becomes chunks headed "3e8", "3e8" and "1f4" (sizes in hex), then the "0"
// chunk that ends it. An empty body gives that last chunk alone.
QByteArray chunked(const QByteArray &body)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += 1000) {
        const QByteArray part = body.mid(at, 1000);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

} // namespace

FakeIppPrinter::FakeIppPrinter(const QString &certificateName, QObject *parent)
    : QTcpServer(parent)
    , m_certificate(readFixture(certificateName + QStringLiteral("_cert.pem")), QSsl::Pem)
    , m_key(readFixture(certificateName + QStringLiteral("_key.pem")), QSsl::Ec, QSsl::Pem)
{
    // The key is read as an EC key in PEM form; a file with another kind of key comes out null and
    // ends here.
    if (m_certificate.isNull() || m_key.isNull()) {
        throw std::runtime_error("cannot load the IPP test certificate");
    }
    m_answer.body = ippAnswer();
    if (!listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("the fake IPP printer cannot listen");
    }
}

FakeIppPrinter::~FakeIppPrinter()
{
    for (QSslSocket *socket : m_sockets) {
        // abort() emits disconnected, whose handler removes the socket from m_sockets; without
        // this the list would change under the loop.
        socket->disconnect(this);
        socket->abort();
    }
}

QByteArray FakeIppPrinter::ippAnswer(int status, quint32 requestId)
{
    QByteArray out;
    out.append(char(2)).append(char(0));
    // High byte first, as for the request id: status 0x0401 goes out as 04 01, id 1 as 00 00 00
    // 01.
    out.append(char((status >> 8) & 0xFF)).append(char(status & 0xFF));
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.append(char((requestId >> shift) & 0xFF));
    }
    out.append(char(0x03));
    return out;
}

void FakeIppPrinter::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    m_sockets.append(socket);
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    connect(socket, &QSslSocket::encrypted, this, [this] { ++m_encrypted; });
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_sockets.removeAll(socket);
        m_partial.remove(socket);
        socket->deleteLater();
    });
    socket->startServerEncryption();
}

void FakeIppPrinter::onReadyRead(QSslSocket *socket)
{
    QByteArray &bytes = m_partial[socket];
    bytes += socket->readAll();
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return;
    }
    qsizetype length = 0;
    for (const QByteArray &line : bytes.left(headEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            // 15 is the length of "content-length:"; trimmed() also drops the "\r" that splitting
            // at "\n" leaves.
            length = line.mid(15).trimmed().toLongLong();
        }
    }
    // Waits for more bytes; without a Content-Length the request counts as complete once its head
    // is in.
    if (bytes.size() < headEnd + 4 + length) {
        return;
    }
    // Stored before the entry is removed, since `bytes` refers into m_partial.
    m_requests.append(bytes);
    m_partial.remove(socket);
    // Emitted before answering, so a directly connected slot can still choose this request's
    // answer with setAnswer().
    emit requestReceived();
    answer(socket);
}

void FakeIppPrinter::answer(QSslSocket *socket)
{
    if (m_answer.silent) {
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_answer.httpStatus) + " Answer\r\n"
        + "Content-Type: application/ipp\r\n";
    QByteArray body = m_answer.body;
    switch (m_answer.framing) {
    case Framing::length:
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        break;
    case Framing::chunked:
        head += "Transfer-Encoding: chunked\r\n";
        body = chunked(body);
        break;
    case Framing::toClose:
        head += "Connection: close\r\n";
        break;
    }
    QByteArray whole = head + "\r\n" + body;
    const bool cut = m_answer.cutAfter >= 0;
    // The count starts at the status line, so it can end inside the head; 0 sends nothing and just
    // closes.
    if (cut) {
        whole.truncate(m_answer.cutAfter);
    }
    socket->write(whole);
    if (cut || m_answer.framing == Framing::toClose) {
        socket->disconnectFromHost();
    }
}
