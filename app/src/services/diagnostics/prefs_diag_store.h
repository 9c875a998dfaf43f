#pragma once

#include "services/diagnostics/diag_store.h"

#include <QVariant>

#include <memory>

class PreferencesStore;

// The preferences as the diagnostic store reaches them. Reads are the store's own; a write may
// take its time (a disk that stalls), which is why the diagnostic store queues its writes.
class DiagPreferences
{
public:
    // `ownStore`: nothing but the diagnostic store uses `store`, so its writes (a file rewritten
    // and flushed to the disk) run off the calling thread; the diagnostic store's reads wait for
    // its writes. A store others use too is written on the calling thread.
    explicit DiagPreferences(std::shared_ptr<PreferencesStore> store, bool ownStore = false);
    virtual ~DiagPreferences();

    const PreferencesStore *store() const { return m_store.get(); }
    // Sets the key, or removes it when the value is invalid. False when the store refused.
    virtual QCoro::Task<bool> write(QString key, QVariant value);

private:
    std::shared_ptr<PreferencesStore> m_store;
    bool m_ownStore = false;
};

// The diagnostic records in the preferences store. Every instance in the process shares one chain
// of writes, so that the history's read-modify-write never interleaves with another write (the
// beacon's, the previous-session report's or the header's exit), and reads wait for the writes
// already queued. A failed write fails only its own caller (PreferenceWriteError); the chain goes
// on.
class PrefsDiagStore final : public DiagStore
{
public:
    static const QString kSessionOpenKey; // "diag.sessionOpen"
    static const QString kHistoryKey; // "diag.snapshotHistory.v1"
    static const QString kLastSnapshotKey; // "diag.lastSnapshot"
    // The file beside a preferences file that holds the records instead of it.
    static constexpr char kFileName[] = "diagnostics.ini";

    // Without a preferences store nothing is kept: writes complete at once and reads find nothing.
    PrefsDiagStore() = default;
    // Preferences kept in a file keep the records in kFileName beside it; others keep them
    // themselves.
    explicit PrefsDiagStore(std::shared_ptr<PreferencesStore> preferences);
    explicit PrefsDiagStore(std::shared_ptr<DiagPreferences> preferences);

    QCoro::Task<void> markSessionOpen(QString firstLine) override;
    QCoro::Task<void> markCleanShutdown() override;
    QCoro::Task<bool> wasSessionOpen() override;
    QCoro::Task<void> writeSnapshot(QString line) override;
    QCoro::Task<QList<DiagHistoryEntry>> readHistory() override;
    QCoro::Task<std::optional<QString>> readSnapshot() override;

private:
    std::shared_ptr<DiagPreferences> m_preferences;
};
