/*
 * Adds certificates from a PEM file to the process's default TLS configuration. The file's text is
 * split into blocks, the accepted ones are added to a copy of the default, and the copy is
 * installed only if it gained something. Connections already made keep their old configuration, so
 * this has to run before those that need the roots.
 */
#include "shared/utils/trusted_roots/trusted_roots.h"

#include "utils/logging.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <stdexcept>

namespace trusted_roots_io {

namespace {

const QRegularExpression &pemBlock()
{
    // The shortest run up to the first end line, so blocks written back to back stay apart.
    static const QRegularExpression pattern(
        QStringLiteral("-----BEGIN CERTIFICATE-----[\\s\\S]*?-----END CERTIFICATE-----"));
    return pattern;
}

// The system's roots that the context does not list yet.
void keepSystemRoots(QSslConfiguration &context)
{
    const QList<QSslCertificate> present = context.caCertificates();
    const QSet<QSslCertificate> known(present.cbegin(), present.cend());
    for (const QSslCertificate &root : QSslConfiguration::systemCaCertificates()) {
        // Skips roots the context already holds, so that they are not listed twice.
        if (!known.contains(root)) {
            context.addCaCertificate(root);
        }
    }
}

QString readRootsFile(const QString &path)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    }
    // One check covers both a failed open and a read that broke off, since the file keeps its
    // error state.
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error(QStringLiteral("Cannot read the trusted roots %1: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    }
    return QString::fromUtf8(bytes);
}

} // namespace

int addRootsTo(QSslConfiguration &context, const QString &pemText)
{
    int count = 0;
    QRegularExpressionMatchIterator blocks = pemBlock().globalMatch(pemText);
    while (blocks.hasNext()) {
        const QByteArray block = blocks.next().captured(0).toUtf8();
        const QList<QSslCertificate> read = QSslCertificate::fromData(block, QSsl::Pem);
        if (read.size() != 1 || read.constFirst().isNull()) {
            continue; // refused by the TLS layer
        }
        // Waits for the first accepted certificate, so a text without a usable one leaves the
        // context untouched.
        if (count == 0) {
            keepSystemRoots(context);
        }
        context.addCaCertificate(read.constFirst());
        ++count;
    }
    return count;
}

QCoro::Task<int> trustBundledRoots(QString pemPath)
{
    try {
        const QString text = readRootsFile(pemPath);
        // This is a copy: a failure before it is installed below cannot change the process's
        // trust.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        const int added = addRootsTo(config, text);
        if (added > 0) {
            QSslConfiguration::setDefaultConfiguration(config);
        }
        co_return added;
    } catch (...) {
        utils::reportException(std::current_exception());
    }
    co_return 0;
}

} // namespace trusted_roots_io
