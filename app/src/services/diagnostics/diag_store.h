#pragma once

#include "services/diagnostics/diag_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// Where the heartbeat keeps its history and the session marker: the marker is set at the first
// beacon of a session and cleared when staff close the program on purpose, so that the next
// start can tell a clean exit from one that was not.
class DiagStore
{
public:
    static constexpr int kHistoryLimit = 10;

    virtual ~DiagStore() = default;

    // Drops the previous session's history (and the older single snapshot), sets the marker and
    // appends the session's first line (as writeSnapshot), all in one place among the queued
    // writes: a line written while a slow disk is still opening the session lands after the first
    // one. When a write fails, the rest is not done.
    virtual QCoro::Task<void> markSessionOpen(QString firstLine) = 0;
    // Clears the marker.
    virtual QCoro::Task<void> markCleanShutdown() = 0;
    // The marker once the writes already queued have run (false when unset).
    virtual QCoro::Task<bool> wasSessionOpen() = 0;
    // Appends the line, stamped with the time of the call, keeping the last kHistoryLimit.
    virtual QCoro::Task<void> writeSnapshot(QString line) = 0;
    // The history, oldest first, once the writes already queued have run.
    virtual QCoro::Task<QList<DiagHistoryEntry>> readHistory() = 0;
    // The last history entry's line; none when the history is empty.
    virtual QCoro::Task<std::optional<QString>> readSnapshot() = 0;
};
