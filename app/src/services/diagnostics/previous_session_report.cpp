/*
 * Reads the session marker the previous run left in the store and, if it is still set, packs the
 * stored snapshots into one report before clearing it. It has to read before the new session's
 * first beacon, because markSessionOpen drops the old history and sets the marker again.
 */
#include "services/diagnostics/previous_session_report.h"

#include "services/diagnostics/diag_store.h"
#include "utils/logging.h"

#include <QVariantList>

PreviousSessionEndedUnexpectedly::PreviousSessionEndedUnexpectedly()
    : std::runtime_error("[QLB-1179] previous session ended without a clean shutdown")
{ }

namespace previous_session_report {

QVariantMap parseSnapshotLine(const QString &line)
{
    QVariantMap out;
    for (const QString &piece : line.split(QLatin1Char(' '))) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        // Zero is refused as well as -1, so a piece with an empty key is dropped. Only the first
        // "=" splits: "a=b=c" gives key "a" and value "b=c".
        if (eq > 0) {
            out.insert(piece.left(eq), piece.mid(eq + 1));
        }
    }
    return out;
}

QCoro::Task<void> reportPreviousSessionIfUnclean(
    bool enableLogging, std::shared_ptr<DiagStore> store)
{
    try {
        if (!store) {
            co_return;
        }
        const bool open = co_await store->wasSessionOpen();
        if (!open) {
            co_return;
        }
        const std::optional<QString> snapshot = co_await store->readSnapshot();
        const QString last = snapshot.value_or(kNoSnapshot);
        const QList<DiagHistoryEntry> history = co_await store->readHistory();
        // The marker is cleared even with logging off, so a later start with logging on does not
        // report this old session.
        if (!enableLogging) {
            co_await store->markCleanShutdown();
            co_return;
        }
        QVariantList samples;
        for (const DiagHistoryEntry &entry : history) {
            samples.append(entry.toVariantMap());
        }
        platform::ReportScope scope;
        scope.tags.insert(QStringLiteral("component"), QStringLiteral("blackscreen_diag"));
        // The placeholder line contains no "=", so without a snapshot this context is an empty
        // map.
        scope.contexts.insert(QStringLiteral("qlb1179_last_state"), parseSnapshotLine(last));
        scope.contexts.insert(QStringLiteral("qlb1179_history"),
            QVariantMap { { QStringLiteral("schema_version"), 1 },
                { QStringLiteral("samples"), samples },
                { QStringLiteral("interpretation"),
                    QStringLiteral("Unclean session marker only; not proof of process death, "
                                   "crash or blackout.") } });
        // The exception is built without being thrown, so control goes on to clear the marker
        // instead of jumping to the catch below.
        utils::reportException(std::make_exception_ptr(PreviousSessionEndedUnexpectedly()),
            platform::ReportLevel::Info, std::move(scope));
        // Cleared only once the report is sent: preferences that cannot be written lose no
        // report (the next start reports the session again instead).
        co_await store->markCleanShutdown();
    } catch (...) {
        // Diagnostics never disturb the start: the next session tries again.
    }
}

} // namespace previous_session_report
