#pragma once

#include "peripheral/printing/print_delivery_store.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class PreferencesStore;

// The print ledgers in an SQLite file, one row per copy:
//
//   print_deliveries (ledger, job, destination) -> position, body
//
// where `ledger` is the storage key of the terminal registration, `position` the order copies
// were admitted in and `body` the copy's stored JSON. A step writes only the rows it changed, in
// one transaction, so a crash between two steps, or in the middle of one, leaves every earlier
// step whole. The ledgers are read once and kept in memory, handed to each step and taken back at
// its end; this object is their only writer.
//
// Ledgers the preferences held before are carried over the first time their key is loaded and
// then removed from the preferences. A row that cannot be read, and a file that fails its
// integrity check, lose nothing that can still be read: what cannot is kept as uncertain copies
// (never printed again without staff) where the copy is still named.
class PrintLedgerDatabase final : public PrintDeliveryPersistence
{
public:
    // ":memory:" keeps the ledger in memory. Throws StateError when the file cannot be opened
    // or made.
    explicit PrintLedgerDatabase(
        QString path, std::weak_ptr<PreferencesStore> legacy = std::weak_ptr<PreferencesStore>());
    ~PrintLedgerDatabase() override;
    PrintLedgerDatabase(const PrintLedgerDatabase &) = delete;
    PrintLedgerDatabase &operator=(const PrintLedgerDatabase &) = delete;

    StoredPrintLedger load(const QString &key) override;
    void keep(const QString &key, StoredPrintLedger ledger) override;
    void save(const QString &key, const StoredPrintLedger &ledger, const QSet<QString> &changed,
        const QSet<QString> &removed) override;
    // Commits with the log synced to the disk.
    void saveDurably(const QString &key, const StoredPrintLedger &ledger,
        const QSet<QString> &changed, const QSet<QString> &removed) override;

    // The ledger of the terminal whose preferences these are, shared by every printer service
    // of the process: "print_ledger.sqlite" beside a preferences file, in memory for preferences
    // kept in memory.
    static std::shared_ptr<PrintLedgerDatabase> forPreferences(
        const std::shared_ptr<PreferencesStore> &prefs);
    static QString fileNameBeside(const QString &preferencesFile);

    const QString &path() const { return m_path; }
    bool takeRebuiltFromDamage() override { return std::exchange(m_rebuilt, false); }
    QStringList keys() override;

private:
    void open();
    void tryOpen();
    void close();
    void moveDamagedFileAside(const QString &reason);
    void carryOverRows(const QString &damagedPath);
    StoredPrintLedger readLedger(const QString &key);
    void carryOverLegacy(const QString &key, StoredPrintLedger &ledger);
    // Writes the step; when the disk is full, moves the log into the file and tries once more.
    void write(const QString &key, const StoredPrintLedger &ledger, const QSet<QString> &changed,
        const QSet<QString> &removed, bool durable = false);
    void writeOnce(const QString &key, const StoredPrintLedger &ledger,
        const QSet<QString> &changed, const QSet<QString> &removed, bool durable);
    // Moves the whole log into the file and empties it; false when it could not.
    bool checkpoint();
    // Does so when the log is longer than it may stay.
    void keepLogShort();
    void setSynchronous(const char *level);
    [[noreturn]] void fail(const class QSqlError &error, const char *what);

    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
    std::optional<QSqlQuery> m_put;
    std::optional<QSqlQuery> m_drop;
    std::weak_ptr<PreferencesStore> m_legacy;
    QHash<QString, StoredPrintLedger> m_ledgers;
    qint64 m_nextPosition = 0;
    // The file was found damaged at open and rebuilt from what could still be read.
    bool m_rebuilt = false;
};
