#pragma once

#include "peripheral/printing/print_delivery_record.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One print ledger as stored: its records in the order admitted, each with its stored form (its
// compact JSON), made once when the record is set.
struct StoredPrintLedger
{
    QList<PrintDeliveryRecord> records;
    QList<QByteArray> bodies;
    // Part of what was stored could not be read; what was read is kept (see print_ledger_text).
    bool damaged = false;
    // The copies taken out (to make room, or aged out) while their job kept others in the
    // ledger, by id, each in its stored form as it left (see departedForm). They take no part of
    // the ledger's room and are kept only while their job is: after a damaged file, they tell a
    // copy that left on purpose from one the damage took.
    struct Departed
    {
        QString job;
        QByteArray form;
    };
    QHash<QString, Departed> departed;

    void append(PrintDeliveryRecord record);
    void set(qsizetype at, PrintDeliveryRecord record);
    void removeAt(qsizetype at);
    qsizetype indexOf(const QString &job, const QString &destination) const;
    qsizetype indexOf(const QString &id) const;
    // The size of the whole ledger as one stored text.
    qint64 totalBytes() const;

    // The stored form of a copy that left: closed and without its bytes, marked as gone, so that
    // a reader that does not know the mark reads a closed copy that never prints again.
    static QByteArray departedForm(const PrintDeliveryRecord &record);
    // Whether a stored form read (an object) is that of a copy that left.
    static bool isDepartedForm(const JsonValue &form);
};

// The copies of orders' documents that a ledger let go to make room before they printed, as long
// as the process runs: staff were told to print those orders again, and doing so sends only
// these. At most kKept are noted; the oldest are forgotten first.
class CopiesLostForRoom
{
public:
    static constexpr qsizetype kKept = 500;

    bool isEmpty() const { return m_copies.isEmpty(); }
    void note(const QString &key, const PrintDeliveryRecord &record);
    // The copy is recorded in the ledger again: whatever becomes of it shows in Print history.
    void recordedAgain(const QString &key, const PrintDeliveryRecord &record);
    // The destinations of the order's document noted under the ledger's key.
    QSet<QString> destinations(
        const QString &key, const QString &order, const QString &document) const;
    void forget(const QString &key, const QString &order, const QString &document);

private:
    struct Copy
    {
        QString key;
        QString order;
        QString document;
        QString destination;
        QString id() const;
    };
    QList<Copy> m_copies;
    // The ids of m_copies: most copies recorded were never lost.
    QSet<QString> m_ids;
};

// Where print ledgers are kept, one per key.
class PrintDeliveryPersistence
{
public:
    virtual ~PrintDeliveryPersistence() = default;
    // Noted with the ledgers: every store over them knows what they let go.
    CopiesLostForRoom &lostForRoom() { return m_lostForRoom; }
    // The stored ledger of the key (empty when there is none). Throws StateError when it cannot
    // be read. A persistence that keeps ledgers in memory may hand over its own copy, so that a
    // step changes it without copying every record: the step gives it back through save(), or
    // keep() when it changed nothing; one given back by neither (a step that failed halfway) is
    // read from storage again.
    virtual StoredPrintLedger load(const QString &key) = 0;
    // Takes back a ledger load() gave that was left as it was.
    virtual void keep(const QString &key, StoredPrintLedger ledger)
    {
        (void)key;
        (void)ledger;
    }
    // Makes `ledger` the stored ledger of the key: all of it or nothing. Only the records whose
    // ids are in `changed` were written since the last load or save, and those in `removed`
    // dropped, so a store that keeps records one by one writes only those. Throws
    // PrintDeliveryQuotaException when storage is full, else StateError.
    virtual void save(const QString &key, const StoredPrintLedger &ledger,
        const QSet<QString> &changed, const QSet<QString> &removed)
        = 0;
    // As save(), and on the disk itself when it returns: a power cut right after cannot undo
    // it. A copy's claim is saved so before its first byte leaves, so that a printed copy never
    // reads as unsent after a power cut.
    virtual void saveDurably(const QString &key, const StoredPrintLedger &ledger,
        const QSet<QString> &changed, const QSet<QString> &removed)
    {
        save(key, ledger, changed, removed);
    }
    // True once after the stored ledgers were rebuilt from a damaged file: copies they held may
    // be gone without a trace.
    virtual bool takeRebuiltFromDamage() { return false; }
    // The keys of the ledgers kept here, those of other terminal registrations too.
    virtual QStringList keys() { return {}; }

private:
    CopiesLostForRoom m_lostForRoom;
};

struct PrintDeliveryLimits
{
    int records = 500;
    qint64 bytes = 0x200000;
    // Room left under `bytes` when a new record is admitted.
    qint64 admissionReserve = 512;
    // Staff are warned once copies that cannot make room (open, younger than a day) fill this
    // share of `records` or of `bytes`, before the ledger refuses anything.
    double warnShare = 0.8;
    // Copies in doubt (sending or uncertain) one printer may hold. A printer holding that many is
    // paused: its further copies are held unsent (see PrintDeliveryRecord::isHeld), so a printer
    // that never confirms a copy cannot fill the ledger and stop the printers that work.
    int inDoubtPerPrinter = 100;
    // Once the copies in doubt of all printers together reach this share of `records`, every
    // printer holding at least an even part of them is paused too: several printers that never
    // confirm cannot fill the ledger between them and stop a printer that works.
    double inDoubtShare = 0.5;
};

// Input of prepare and deliver: the copy's identity and what staff see of it.
struct PrintDeliveryRequest
{
    QString destination;
    QString document;
    QString job;
    std::optional<QString> order;
    std::optional<QString> payload;
    std::optional<QString> printerName;
    QString scope;
    std::optional<QString> target;
};

// A copy to prepare with the bytes it prints.
struct PrintCopyBytes
{
    QByteArray bytes;
    PrintDeliveryRequest request;
};

// The print ledger: one durable record per document copy, per terminal registration (scope).
// Every step reads the ledger and writes only the records it changed. Steps are synchronous on the
// one thread, so they never interleave; sends run between steps, and the process-wide active set
// keeps other steps away from a record being sent.
class PrintDeliveryStore
{
public:
    using Send = std::function<QCoro::Task<PrintDispatchOutcome>()>;
    // Sends the copy at this index of a run's requests.
    using SendAt = std::function<QCoro::Task<PrintDispatchOutcome>(qsizetype)>;
    // Checked before a copy of a run is claimed; what it throws ends the run there.
    using BeforeClaim = std::function<void(const PrintDeliveryRequest &)>;

    PrintDeliveryStore(std::shared_ptr<PrintDeliveryPersistence> persistence,
        PrintDeliveryLimits limits = PrintDeliveryLimits());

    // The new prepared record, or the stored one of the same job and destination, unchanged.
    QCoro::Task<PrintDeliveryRecord> prepare(PrintDeliveryRequest request);
    // Claims the copy, runs `send` and records its outcome. Sends nothing and returns the stored
    // record when it is being sent, completed, or uncertain without the operator's confirmation.
    QCoro::Task<PrintDeliveryRecord> deliver(
        PrintDeliveryRequest request, Send send, bool operatorConfirmedReprint = false);
    // Delivers the copies one after another as deliver() would each, without the operator's
    // confirmation, and gives their records in the order asked. When the next copy is already
    // recorded, one copy's outcome and the next copy's claim are written in one step: a crash
    // before it leaves both as they were, after it both as two steps would. A failure ends the
    // run; the outcome of the copy sent before it is recorded first.
    QCoro::Task<QList<PrintDeliveryRecord>> deliverInTurn(
        QList<PrintDeliveryRequest> requests, SendAt send, BeforeClaim beforeClaim = {});
    QCoro::Task<PrintDeliveryRecord> bindTarget(
        QString destination, QString job, QString scope, QString target);
    QCoro::Task<PrintDeliveryRecord> resolve(QString destination, QString job, QString scope);
    QCoro::Task<int> resolveAll(QString scope);
    QCoro::Task<QList<PrintDeliveryRecord>> list(QString scope);

    // The synchronous steps behind the operations above.
    PrintDeliveryRecord prepareNow(const PrintDeliveryRequest &request);
    // Prepares several copies in one step per ledger (one write), as prepareNow would one after
    // another: the records in the order asked. A copy the ledger cannot admit ends the batch
    // with its error; the copies before it stay recorded. The copies asked for together are one
    // run: once the ledger holds one of them that was sent or tried, the run was recorded whole
    // before, and a copy of it no longer held left to make room; it comes back closed
    // (resolved), not recorded again, so that nothing of the run prints twice.
    QList<PrintDeliveryRecord> prepareAllNow(const QList<PrintDeliveryRequest> &requests);
    QList<PrintDeliveryRecord> listNow(const QString &scope);
    // The open copies of the ledgers of every other terminal registration kept here (an earlier
    // pairing of this terminal): set aside, they never print here. A ledger that cannot be read
    // is passed over.
    QList<PrintDeliveryRecord> listSetAsideNow(const QString &scope);
    // Holds the copy for staff when it is recorded and was never sent, or its printer refused it:
    // not sent (see PrintDeliveryRecord::isHeld), so nothing sends it by itself, the next start
    // neither; staff send it from Print history. Any other copy comes back as stored.
    PrintDeliveryRecord holdNow(const PrintDeliveryRecord &record);

    // "print.delivery.v1." and the scope as a URI component. Throws ArgumentError for "".
    static QString storageKey(const QString &scope);
    // The scope a storage key was made from.
    static QString scopeOfKey(const QString &storageKey);
    // Where an unreadable ledger of the key is moved aside.
    static QString backupKeyPrefix(const QString &storageKey);
    static QString newJobId();

    const PrintDeliveryLimits &limits() const { return m_limits; }
    // The last admission left the ledger near refusing new copies (see warnShare).
    bool nearlyFull() const { return m_nearlyFull; }
    // The copies that had not printed (open ones) which steps of this store forced out of the
    // ledger to make room since the last call, oldest first; staff are to be told of them. Only
    // a step that was saved counts: one the disk refused removed nothing.
    QList<PrintDeliveryRecord> takeDroppedUnprinted();
    // The jobs of those copies since the last call (each told to staff with them).
    QSet<QString> takeDroppedJobs();
    // The destinations of the order's document whose copies were forced out so under the
    // registration, while this process ran, since they were last printed again (forgetLostForRoom).
    QSet<QString> lostForRoom(
        const QString &scope, const QString &order, const QString &document) const;
    void forgetLostForRoom(const QString &scope, const QString &order, const QString &document);
    // True once after the stored ledger was rebuilt from a damaged file (see the persistence).
    bool takeRebuiltFromDamage() { return m_persistence->takeRebuiltFromDamage(); }
    // The ledger lost what it knew of these jobs' copies: one it no longer holds, and did not let
    // go itself (see StoredPrintLedger::departed), may have printed already, so from now on it is
    // recorded in doubt, for staff to check, and never sent by itself. One it let go comes back
    // closed, as it left.
    void holdMissingCopiesOf(const QSet<QString> &jobs) { m_stateLost.unite(jobs); }
    // The copies recorded in doubt so since the last call, and those in doubt that the ledger
    // kept without their details and took them from a new request of theirs, oldest first.
    QList<PrintDeliveryRecord> takeHeldInDoubt();

private:
    using Ledger = StoredPrintLedger;
    // What one step changed.
    struct Changes
    {
        QSet<QString> changed;
        QSet<QString> removed;
        // The copies that had not printed which the step took out to make room: staff are told
        // of them only once the step is saved. A step that fails leaves them in the ledger.
        QList<PrintDeliveryRecord> dropped;
        // The copies of orders the step recorded anew while copies lost for room are noted.
        QList<PrintDeliveryRecord> recorded;
        void write(const QString &id) { changed.insert(id); }
        void drop(const QString &id)
        {
            changed.remove(id);
            removed.insert(id);
        }
    };

    Ledger load(const QString &key);
    // `durable`: on the disk itself before it returns (a claim, before its copy is sent).
    void save(const QString &key, Ledger &ledger, Changes changes, const QString &protectedId = {},
        bool durable = false);
    void admit(Ledger &ledger, const PrintDeliveryRecord &record, Changes &changes);
    // Takes copies out in eviction order, never the one at `kept` nor those of `sparedJob`,
    // until the ledger is within its limits. When it cannot: with `refuse` removes the copy at
    // `kept` and throws, else leaves the ledger as it was.
    void makeRoom(Ledger &ledger, qsizetype kept, Changes &changes, bool refuse,
        const QString &sparedJob = {});
    // Takes the record at `at` out of the ledger to make room, noting it in the step when it
    // never printed.
    static void evict(Ledger &ledger, qsizetype at, Changes &changes);
    // Takes the record at `at` out of the ledger; while its job keeps other copies there, it is
    // kept as departed.
    static void takeOut(Ledger &ledger, qsizetype at, Changes &changes);
    // Forgets the departed copies of jobs the ledger no longer holds a copy of.
    static void forgetDepartedOfGoneJobs(Ledger &ledger, Changes &changes);
    QList<qsizetype> evictionOrder(const Ledger &ledger, qsizetype skip = -1) const;
    PrintDeliveryRecord claim(const PrintDeliveryRequest &request, bool confirmed, bool &claimed,
        bool holdWhenPaused = false);
    // The claim of the request in `ledger`: the stored record, unchanged, when it may not be sent
    // now, else the record made `sending` (admitted when it is new).
    // A run's copy for a paused printer (see inDoubtPerPrinter) is held instead of claimed.
    PrintDeliveryRecord claimIn(Ledger &ledger, const PrintDeliveryRequest &request, bool confirmed,
        Changes &changes, bool &claimed, bool holdWhenPaused = false);
    // A copy in doubt that the ledger kept without its details (what a damaged file still named
    // of it) takes them from the request of the same copy; it stays in doubt, now with the bytes
    // staff reprint. False when the record at `at` is no such copy.
    bool detailLostCopy(
        Ledger &ledger, qsizetype at, const PrintDeliveryRequest &request, Changes &changes);
    // The printer of `target` holds as many copies in doubt as it may.
    bool paused(const Ledger &ledger, const std::optional<QString> &target) const;
    // Records the outcome of the claimed copy, and claims `next` in the same step when it is a
    // copy of the same ledger already recorded (`nextRecord` then holds its claim).
    PrintDeliveryRecord finish(const PrintDeliveryRecord &claimed, PrintDispatchOutcome outcome,
        const PrintDeliveryRequest *next = nullptr,
        std::optional<PrintDeliveryRecord> *nextRecord = nullptr, bool *nextClaimed = nullptr);

    std::shared_ptr<PrintDeliveryPersistence> m_persistence;
    PrintDeliveryLimits m_limits;
    bool m_nearlyFull = false;
    QList<PrintDeliveryRecord> m_droppedUnprinted;
    QSet<QString> m_droppedJobs;
    QSet<QString> m_stateLost;
    QList<PrintDeliveryRecord> m_heldInDoubt;
};
