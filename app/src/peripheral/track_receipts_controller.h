#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

class PreferencesStore;

// The printed document kinds and how they were printed; stored by their text form
// ("PrintType.Kitchen", "PrintSource.Auto").
enum class PrintType { Kitchen, Dispatch, Customer, Label };
enum class PrintSource { Auto, Manual, KDS };

QString printTypeName(PrintType type); // "Kitchen"
QString printTypeText(PrintType type); // "PrintType.Kitchen"
QString printSourceText(PrintSource source); // "PrintSource.Auto"

// What has been printed of one order: the types in the order first recorded, each with its
// sources in the order first recorded.
struct PrintedDocuments
{
    QList<std::pair<PrintType, QList<PrintSource>>> types;

    bool has(PrintType type, PrintSource source) const;
    bool hasType(PrintType type) const;
    void add(PrintType type, PrintSource source);
};

// Which documents of which orders have been printed, kept for seven days in the preferences so
// each document is printed automatically once, also across restarts; the kitchen documents owed
// to orders already set in the kitchen; and the automatic prints running now. One instance lives
// in the controller registry for the process. Order ids are those of one back office: the records
// belong to the back office and store the terminal was paired with when they were made, and are
// emptied when it is paired with another, as the menu cache is.
class TrackReceiptsController : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kKeepMs = 604800000; // seven days
    static const QString kRecordsKey; // "printedReceipts"
    static const QString kRecordedAtKey; // "printedReceiptsRecordedAt"
    static const QString kOwedKey; // "kitchenTicketsOwed"
    static const QString kOwnerKey; // "printedReceiptsOwner"
    static const QString kUnfinishedKey; // "automaticPrintsUnfinished"

    // The back office and store the terminal is paired with now, as one text; none unpaired.
    using OwnerKey = std::function<std::optional<QString>()>;

    explicit TrackReceiptsController(
        std::shared_ptr<PreferencesStore> prefs, OwnerKey owner = OwnerKey());

    // Starts loading the stored records once.
    void onInit() { startLoad(); }
    bool loadStarted() const { return m_loadState != LoadState::notStarted; }
    bool loaded() const { return m_loadState == LoadState::loaded; }
    // The load from storage; started by the first use. Never fails.
    QCoro::Task<void> ready();
    // Prunes, then writes every entry; false (logged, the records kept in memory) when the
    // preferences refused the write.
    bool saveToStorage();

    // Marks made in this run before the load finished are kept alongside the stored ones.
    void mark(const QString &orderId, PrintType type, PrintSource source);
    bool has(const QString &orderId, PrintType type, PrintSource source) const;
    bool hasAny(const QString &orderId, PrintType type) const;
    QStringList orders() const { return m_orderIds; }
    std::optional<qint64> recordedAt(const QString &orderId) const;

    // Documents owed to an order: recorded before the order's status says they went to the
    // kitchen, settled once they printed or wait in the print ledger for staff. Owed documents
    // made in this run before the load finished are kept alongside the stored ones; they are
    // dropped with the printed records after seven days.
    struct Owed
    {
        QString orderId;
        QList<PrintType> types;
        qint64 since = 0;
    };
    void owe(const QString &orderId, PrintType type);
    void settle(const QString &orderId, PrintType type);
    // Forgets every document owed to the order.
    void forgive(const QString &orderId);
    bool owes(const QString &orderId, PrintType type) const;
    const QList<Owed> &owed() const { return m_owed; }

    // Automatic prints begun and not done yet (a copy still to print, or waiting for staff):
    // stored before their first copy goes, so that after the print ledger was damaged while the
    // program was down, the documents whose copies it may have lost are still known. Kept as the
    // owed documents are; those begun in this run before the load finished are kept alongside.
    // begin() is true when the document was not begun yet.
    bool begin(const QString &orderId, PrintType type);
    void finish(const QString &orderId, PrintType type);
    const QList<Owed> &unfinished() const { return m_unfinished; }

    // Automatic prints running now; never stored.
    using InFlightKey = std::tuple<QString, PrintType, PrintSource>;
    bool isInFlight(const InFlightKey &key) const { return m_inFlight.contains(key); }
    void addInFlight(const InFlightKey &key) { m_inFlight.append(key); }
    void removeInFlight(const InFlightKey &key) { m_inFlight.removeAll(key); }

    // Drops orders first saved more than seven days before now; orders without a time get now.
    void prune();

    // Takes the records for the back office the terminal is paired with now: those made for
    // another are dropped (memory and storage), and the records are kept as this one's. Records
    // stored without an owner (by an older terminal) are taken over as they are. Runs at the end
    // of the load and whenever the registered terminal changes; nothing while unpaired.
    void claimOwner();

signals:
    void loadFinished();

private:
    enum class LoadState { notStarted, loading, loaded };

    void startLoad();
    void loadFromStorage();
    void replaceRecords(QStringList ids, QHash<QString, PrintedDocuments> records);
    // Reads a stored list of documents per order (owed or unfinished) into `list`, after what
    // this run put there already.
    void loadDocumentList(const QString &key, QList<Owed> &list);

    std::shared_ptr<PreferencesStore> m_prefs;
    OwnerKey m_ownerKey;
    // Whom the records in memory belong to; none until claimed or read from storage.
    std::optional<QString> m_owner;
    // The stored records were another back office's and were not read.
    bool m_storedForAnother = false;
    QStringList m_orderIds; // first-recorded order
    QHash<QString, PrintedDocuments> m_records;
    // Each order's entry as the last save wrote it (its key and its documents, as JSON texts),
    // until the order's documents change: a save puts the stored values together from these
    // rather than writing every entry of the day anew.
    struct EntryText
    {
        std::string key;
        std::string documents;
    };
    QHash<QString, EntryText> m_entryTexts;
    QHash<QString, qint64> m_recordedAt;
    QList<Owed> m_owed; // first-owed order
    QList<Owed> m_unfinished; // first-begun order
    QList<InFlightKey> m_inFlight;
    LoadState m_loadState = LoadState::notStarted;
};
