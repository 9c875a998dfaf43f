/*
 * Derives and checks server addresses from the text of an API root, and holds the deployment's
 * fixed web addresses. The functions work from their arguments and constants alone, so they share
 * no changing state and need no order of calls. isLoopbackHost is the common test by which both
 * https checks decide whether a host is this machine.
 */
#include "config/api_urls.h"

#include "config/config_errors.h"

#include <QHostAddress>
#include <QUrl>

namespace {

// Deployment addresses of the back office.
const QLatin1String kProductionBackOffice("https://backoffice.orvanta.example");
const QLatin1String kStagingBackOffice("https://staging-backoffice.orvanta.example");
const QLatin1String kStagingApiHosts[] = { QLatin1String("staging-api.orvanta.example"),
    QLatin1String("staging-backoffice.orvanta.example") };

} // namespace

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // QHostAddress parses IP literals and looks up no names, so a host name such as "till.local"
    // gives a null address and is refused, even if it resolves to this machine.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString webSocketUrlFromApiUrl(const QString &apiUrl)
{
    const QUrl url(apiUrl);
    const QString scheme = url.scheme();
    QString socketScheme;
    if (scheme == QLatin1String("https")) {
        socketScheme = QStringLiteral("wss");
    } else if (scheme == QLatin1String("http")) {
        socketScheme = QStringLiteral("ws");
    } else {
        throw ArgumentError(
            QStringLiteral("apiUrl"), QStringLiteral("must use the http or https scheme"), apiUrl);
    }
    if (url.host().isEmpty()) {
        throw ArgumentError(
            QStringLiteral("apiUrl"), QStringLiteral("must include a host"), apiUrl);
    }
    // Replace the scheme in the text itself so that nothing else is normalised away.
    return socketScheme + apiUrl.mid(scheme.size());
}

QString backOfficeUrlFromApiUrl(const QString &apiUrl)
{
    // The whole host is compared, without port or path. Text with no host matches no staging entry
    // and gets the production address.
    const QString host = QUrl(apiUrl).host();
    for (const QLatin1String &staging : kStagingApiHosts) {
        if (host.compare(staging, Qt::CaseInsensitive) == 0) {
            return kStagingBackOffice;
        }
    }
    return kProductionBackOffice;
}

bool isSecureOrLoopbackUrl(const QUrl &url)
{
    return url.scheme() == QLatin1String("https")
        || (url.scheme() == QLatin1String("http") && isLoopbackHost(url.host()));
}

void requireSecureApiUrl(const QString &apiUrl)
{
    const QUrl url(apiUrl);
    if (url.scheme() == QLatin1String("https") || isLoopbackHost(url.host())) {
        return;
    }
    throw ArgumentError(QStringLiteral("apiUrl"),
        QStringLiteral("must use https unless the server is on this machine"), apiUrl);
}

QString kitchenDisplayUrl()
{
    return QStringLiteral("https://kitchen.orvanta.example");
}

QString collectionDisplayUrl()
{
    return QStringLiteral("https://collection.orvanta.example");
}
