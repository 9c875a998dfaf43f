#pragma once

#include "platform/crash_report.h"

#include <QStringList>

namespace platform {

// Removes what may never leave the terminal in a report: values under secret keys ("api_key",
// "client_secret", "pin", "user_pin", "x-api-key"), query strings of addresses (they can carry
// the push channel's key), and any registered secret value wherever it appears in a text.
class ReportScrubber
{
public:
    static inline const QString kFiltered = QStringLiteral("[Filtered]");

    void addSecretValue(const QString &secret);

    QString scrubText(const QString &text) const;
    QVariantMap scrubMap(const QVariantMap &map) const;
    QMap<QString, QString> scrubTextMap(const QMap<QString, QString> &map) const;
    void scrub(ReportEvent &event) const;
    void scrub(Breadcrumb &crumb) const;
    void scrub(LogRecord &record) const;

    static bool isSecretKey(const QString &key);

private:
    QVariant scrubValue(const QString &key, const QVariant &value) const;

    QStringList m_secrets;
};

} // namespace platform
