#pragma once

#include "peripheral/printing/print_delivery_record.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PreferencesStore;

// Where ledger texts are kept, one per key.
class PrintDeliveryPersistence
{
public:
    virtual ~PrintDeliveryPersistence() = default;
    // The text under the key, or none. Throws StateError when it cannot be read.
    virtual std::optional<QString> read(const QString &key) = 0;
    // Throws PrintDeliveryQuotaException when storage is full, else StateError.
    virtual void write(const QString &key, const QString &value) = 0;
};

// Ledger texts in the preferences store, re-read from disk before every read.
class PrefsPrintDeliveryPersistence final : public PrintDeliveryPersistence
{
public:
    explicit PrefsPrintDeliveryPersistence(std::shared_ptr<PreferencesStore> prefs);
    std::optional<QString> read(const QString &key) override;
    void write(const QString &key, const QString &value) override;

private:
    std::shared_ptr<PreferencesStore> m_prefs;
};

struct PrintDeliveryLimits
{
    int records = 500;
    qint64 bytes = 0x200000;
    // Room left under `bytes` when a new record is admitted.
    qint64 admissionReserve = 512;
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

// The print ledger: one durable record per document copy, per terminal registration (scope).
// Every step reads the ledger from storage and writes it whole when it changed anything. Steps are
// synchronous on the one thread, so they never interleave; sends run between steps, and the
// process-wide active set keeps other steps away from a record being sent.
class PrintDeliveryStore
{
public:
    using Send = std::function<QCoro::Task<PrintDispatchOutcome>()>;

    PrintDeliveryStore(std::shared_ptr<PrintDeliveryPersistence> persistence,
        PrintDeliveryLimits limits = PrintDeliveryLimits());

    // The new prepared record, or the stored one of the same job and destination, unchanged.
    QCoro::Task<PrintDeliveryRecord> prepare(PrintDeliveryRequest request);
    // Claims the copy, runs `send` and records its outcome. Sends nothing and returns the stored
    // record when it is being sent, completed, or uncertain without the operator's confirmation.
    QCoro::Task<PrintDeliveryRecord> deliver(
        PrintDeliveryRequest request, Send send, bool operatorConfirmedReprint = false);
    QCoro::Task<PrintDeliveryRecord> bindTarget(
        QString destination, QString job, QString scope, QString target);
    QCoro::Task<PrintDeliveryRecord> resolve(QString destination, QString job, QString scope);
    QCoro::Task<int> resolveAll(QString scope);
    QCoro::Task<QList<PrintDeliveryRecord>> list(QString scope);

    // The synchronous steps behind the operations above.
    PrintDeliveryRecord prepareNow(const PrintDeliveryRequest &request);
    QList<PrintDeliveryRecord> listNow(const QString &scope);

    // "print.delivery.v1." and the scope as a URI component. Throws ArgumentError for "".
    static QString storageKey(const QString &scope);
    // Where an unreadable ledger of the key is moved aside.
    static QString backupKeyPrefix(const QString &storageKey);
    static QString newJobId();

private:
    using Records = QList<PrintDeliveryRecord>;

    Records load(const QString &key);
    Records decode(const QString &text, const QString &key) const;
    void save(const QString &key, Records records, const QString &protectedId = {});
    void admit(Records &records, const PrintDeliveryRecord &record) const;
    QList<qsizetype> evictionOrder(const Records &records, qsizetype skip = -1) const;
    PrintDeliveryRecord claim(const PrintDeliveryRequest &request, bool confirmed, bool &claimed);
    PrintDeliveryRecord finish(const PrintDeliveryRecord &claimed, PrintDispatchOutcome outcome);

    std::shared_ptr<PrintDeliveryPersistence> m_persistence;
    PrintDeliveryLimits m_limits;
};
