#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <stdexcept>

class DiagStore;

// What the report of a session that ended without a clean shutdown carries as its failure.
class PreviousSessionEndedUnexpectedly : public std::runtime_error
{
public:
    PreviousSessionEndedUnexpectedly();
};

namespace previous_session_report {

// Placeholder line when no snapshot of the previous session was recorded.
inline const QString kNoSnapshot = QStringLiteral("(no snapshot recorded)");

// A snapshot line as a map: every space-separated piece with an "=" after its first character
// gives key (before the first "=") and value (after it); a later equal key wins.
QVariantMap parseSnapshotLine(const QString &line);

// When the previous session left its marker set: clears the marker and, with logging enabled,
// reports that session (level info, tag "component" = "blackscreen_diag") with its last
// snapshot and history. Never fails.
QCoro::Task<void> reportPreviousSessionIfUnclean(
    bool enableLogging, std::shared_ptr<DiagStore> store);

} // namespace previous_session_report

using previous_session_report::reportPreviousSessionIfUnclean;
