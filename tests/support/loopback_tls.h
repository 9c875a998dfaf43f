#pragma once

#include "record_cases.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <stdexcept>

namespace testing_support {

// A TLS server identity from two PEM fixtures (an EC key), for the fake back office's HTTPS mode.
inline QSslConfiguration tlsServerIdentity(
    const QString &certificateFixture, const QString &keyFixture)
{
    const QSslCertificate certificate(fixtureBytes(certificateFixture), QSsl::Pem);
    const QSslKey key(fixtureBytes(keyFixture), QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) {
        throw std::runtime_error("cannot load the TLS fixture " + certificateFixture.toStdString());
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

// The self-signed test root made for 127.0.0.1 (tests/fixtures/tls), and its server identity.
inline QByteArray loopbackRootPem()
{
    return fixtureBytes(QStringLiteral("tls/loopback_cert.pem"));
}
inline QSslConfiguration loopbackTlsIdentity()
{
    return tlsServerIdentity(
        QStringLiteral("tls/loopback_cert.pem"), QStringLiteral("tls/loopback_key.pem"));
}

// A certificate for 127.0.0.1's role that no test trusts.
inline QSslConfiguration untrustedTlsIdentity()
{
    return tlsServerIdentity(
        QStringLiteral("ipp/other_cert.pem"), QStringLiteral("ipp/other_key.pem"));
}

} // namespace testing_support
