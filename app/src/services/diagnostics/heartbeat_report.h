#pragma once

#include <QString>

struct DiagSnapshot;

// The beacon's callback in the running program: a crash-report log record at level info,
// "[QLB-1179] beacon", with "terminal_id" ("unknown" when empty), "platform" and every snapshot
// attribute as text; then a breadcrumb with the snapshot's line, category "diag.beacon".
void heartbeatReport(
    const DiagSnapshot &snapshot, const QString &terminalId, const QString &platformName);
