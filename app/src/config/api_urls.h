#pragma once

#include <QString>

class QUrl;

// "localhost" or a loopback address (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString &host);
// https, or plain http to a loopback host.
bool isSecureOrLoopbackUrl(const QUrl &url);

// The push-channel address of an API root: https becomes wss and http ws, everything else kept.
// Throws ArgumentError on "apiUrl" for another scheme ("must use the http or https scheme") or an
// empty host ("must include a host"); the scheme is tested first.
QString webSocketUrlFromApiUrl(const QString &apiUrl);

// The back office's web address for an API root: the staging back office for the staging API
// hosts, else the production one. https, without a trailing "/".
QString backOfficeUrlFromApiUrl(const QString &apiUrl);

// Plain http is accepted only for the local machine. Throws ArgumentError on "apiUrl" otherwise.
void requireSecureApiUrl(const QString &apiUrl);

// The web screens of the deployment that the header's quick links open. https, without a
// trailing "/".
QString kitchenDisplayUrl();
QString collectionDisplayUrl();
