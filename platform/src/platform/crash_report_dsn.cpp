/*
 * Splits a crash-report address into its parts, checks them, and builds from those parts what a
 * send needs: the address for envelope headers, the URL to post to and the authentication header.
 * The builders check nothing themselves, so they rely on fields that passed parse. A failed check
 * ends parsing at once with a single reason.
 */
#include "platform/crash_report_dsn.h"

#include <QHostAddress>

namespace platform {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<CrashReportDsn> fail(QString *error, const QString &why)
{
    if (error != nullptr) {
        *error = why;
    }
    return std::nullopt;
}

} // namespace

std::optional<CrashReportDsn> CrashReportDsn::parse(const QString &text, QString *error)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (text.trimmed().isEmpty() || !url.isValid()) {
        return fail(error, QStringLiteral("the crash-report address is not a valid address"));
    }
    CrashReportDsn dsn;
    dsn.scheme = url.scheme().toLower();
    // Only the user name is read. A password in the address is left behind here, so toString has
    // none to write.
    dsn.publicKey = url.userName();
    dsn.host = url.host();
    // This is -1 when the address names no port, and setPort(-1) later leaves it out again.
    dsn.port = url.port();
    if (dsn.scheme != QLatin1String("https") && dsn.scheme != QLatin1String("http")) {
        return fail(error, QStringLiteral("the crash-report address must use https"));
    }
    if (dsn.host.isEmpty()) {
        return fail(error, QStringLiteral("the crash-report address has no host"));
    }
    if (dsn.scheme == QLatin1String("http") && !isLoopbackHost(dsn.host)) {
        return fail(
            error, QStringLiteral("the crash-report address must use https for host ") + dsn.host);
    }
    if (dsn.publicKey.isEmpty()) {
        return fail(error, QStringLiteral("the crash-report address has no public key"));
    }
    if (url.hasQuery() || url.hasFragment()) {
        return fail(error, QStringLiteral("the crash-report address must not carry a query"));
    }
    QString path = url.path();
    // "/a/b/42/" loses its last slash and splits into prefix "/a/b" and project "42"; "/42" gives
    // an empty prefix. A bare "/" shrinks to nothing and fails the project check.
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    dsn.projectId = slash < 0 ? path : path.mid(slash + 1);
    dsn.pathPrefix = slash < 0 ? QString() : path.left(slash);
    if (dsn.projectId.isEmpty()) {
        return fail(error, QStringLiteral("the crash-report address has no project id"));
    }
    return dsn;
}

QString CrashReportDsn::toString() const
{
    QUrl url;
    url.setScheme(scheme);
    url.setUserName(publicKey);
    url.setHost(host);
    url.setPort(port);
    url.setPath(pathPrefix + QLatin1Char('/') + projectId);
    return url.toString(QUrl::FullyEncoded);
}

QUrl CrashReportDsn::envelopeUrl() const
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(pathPrefix + QStringLiteral("/api/") + projectId + QStringLiteral("/envelope/"));
    return url;
}

QByteArray CrashReportDsn::authHeader(const QString &clientName) const
{
    return QStringLiteral("Sentry sentry_version=7, sentry_client=%1, sentry_key=%2")
        .arg(clientName, publicKey)
        .toUtf8();
}

} // namespace platform
