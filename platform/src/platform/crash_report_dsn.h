#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace platform {

// The crash-report project's address, "https://<public key>@<host>[:port][/prefix]/<project>".
// Plain http is accepted only for loopback hosts.
struct CrashReportDsn
{
    QString scheme;
    QString publicKey;
    QString host;
    int port = -1;
    QString pathPrefix; // "" or "/prefix"
    QString projectId;

    // None when the text is not a usable address; *error then says why (without the key).
    static std::optional<CrashReportDsn> parse(const QString &text, QString *error = nullptr);

    // The address as sent in envelope headers: never with a secret key, even a legacy one.
    QString toString() const;
    QUrl envelopeUrl() const;
    QByteArray authHeader(const QString &clientName) const;
};

} // namespace platform
