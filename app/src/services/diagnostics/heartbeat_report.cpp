/*
 * Sends one beacon's figures to crash reporting twice: as a log record with one attribute per
 * figure, then as a breadcrumb holding them on a single line.
 */
#include "services/diagnostics/heartbeat_report.h"

#include "services/diagnostics/diag_snapshot.h"
#include "utils/clock.h"
#include "utils/logging.h"

void heartbeatReport(
    const DiagSnapshot &snapshot, const QString &terminalId, const QString &platformName)
{
    QMap<QString, QString> attributes;
    attributes.insert(QStringLiteral("terminal_id"),
        terminalId.isEmpty() ? QStringLiteral("unknown") : terminalId);
    attributes.insert(QStringLiteral("platform"), platformName);
    // Inserted after the two above, so a snapshot key of the same name would replace theirs. QMap
    // sorts by key, so the snapshot's own order survives only in the breadcrumb.
    for (const auto &[key, value] : snapshot.toAttributes()) {
        attributes.insert(key, value);
    }
    platform::CrashReportClient::instance().log(
        platform::ReportLevel::Info, QStringLiteral("[QLB-1179] beacon"), attributes);
    platform::Breadcrumb crumb;
    crumb.timestamp = Clock::instance().now().toUTC();
    crumb.message = snapshot.toLine();
    crumb.category = QStringLiteral("diag.beacon");
    crumb.level = platform::ReportLevel::Info;
    utils::addReportBreadcrumb(std::move(crumb));
}
