#include "shared/utils/trusted_roots/trusted_roots.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

QCoro::Task<int> trustBundledRoots(QString pemPath)
{
    QFile file(pemPath);
    if (!file.open(QIODevice::ReadOnly)) {
        co_return 0;
    }
    const QList<QSslCertificate> certificates
        = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    int added = 0;
    for (const QSslCertificate &certificate : certificates) {
        if (!certificate.isNull()) {
            config.addCaCertificate(certificate);
            ++added;
        }
    }
    QSslConfiguration::setDefaultConfiguration(config);
    co_return added;
}
