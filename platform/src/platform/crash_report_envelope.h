#pragma once

#include "platform/crash_report.h"
#include "platform/crash_report_dsn.h"

#include <QByteArray>

namespace platform {

// The crash-report service's envelope: a header line, then per item a header line and its
// payload. Events go one per envelope; log records go as one batch item.
struct EnvelopeContext
{
    CrashReportDsn dsn;
    QDateTime sentAt;
    QString sdkName;
    QString sdkVersion;
};

QByteArray encodeEventEnvelope(const ReportEvent &event, const EnvelopeContext &context);
QByteArray encodeLogEnvelope(const QList<LogRecord> &records, const QString &traceId,
    const QString &environment, const QString &release, const EnvelopeContext &context);

} // namespace platform
