#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

class QSslSocket;

// An IPP label printer on 127.0.0.1: HTTPS with the certificate it is given, recording every
// request's bytes as they arrived (head and body) and answering each with the scripted answer.
class FakeIppPrinter : public QTcpServer
{
    Q_OBJECT
public:
    enum class Framing {
        length, // Content-Length
        chunked, // chunked transfer coding, in chunks of 1000 bytes
        toClose, // no length: the body ends with the connection
    };
    struct Answer
    {
        int httpStatus = 200;
        QByteArray body;
        Framing framing = Framing::length;
        bool silent = false; // never answers
        int cutAfter = -1; // sends only this many bytes of the answer, then closes
    };

    // Loads "<name>_cert.pem" and "<name>_key.pem" from the IPP fixtures.
    explicit FakeIppPrinter(const QString &certificateName, QObject *parent = nullptr);
    ~FakeIppPrinter() override;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return serverPort(); }
    QSslCertificate certificate() const { return m_certificate; }

    void setAnswer(Answer answer) { m_answer = std::move(answer); }
    // An IPP response: version 2.0, the status, the request id and an end-of-attributes tag.
    static QByteArray ippAnswer(int status = 0, quint32 requestId = 1);

    const QList<QByteArray> &requests() const { return m_requests; } // complete requests only
    int encryptedConnections() const { return m_encrypted; }

signals:
    void requestReceived();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadyRead(QSslSocket *socket);
    void answer(QSslSocket *socket);

    QSslCertificate m_certificate;
    QSslKey m_key;
    Answer m_answer;
    QList<QByteArray> m_requests;
    QList<QSslSocket *> m_sockets;
    QHash<QSslSocket *, QByteArray> m_partial;
    int m_encrypted = 0;
};
