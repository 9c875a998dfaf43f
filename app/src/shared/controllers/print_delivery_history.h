#pragma once

#include "peripheral/printing/print_delivery_record.h"
#include "shared/pos_status_tone.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

// One row of the print history as staff see it.
struct PosPrintRecord
{
    QString id;
    QString printer;
    QString document;
    std::optional<QString> target;
    QString time;
    qint64 attempts = 0;
    QString statusLabel;
    PosStatusTone tone = PosStatusTone::neutral;
    bool canRetry = false;
    bool canClose = false;
    QString retryLabel;

    // `now` decides whether the time shows the day ("d MMM HH:mm") or only "HH:mm".
    static PosPrintRecord from(const PrintDeliveryRecord &record, const QDateTime &now);
};

// The questions the history asks staff before acting.
enum class PrintHistoryQuestion { closeOne, closeAll, reprintUncertain };

// The state and actions of the print history dialog: the ledger of this terminal, newest first,
// and the retry and close actions, one at a time, each ending with a reload.
class PrintDeliveryHistory : public QObject
{
    Q_OBJECT
public:
    struct Operations
    {
        std::function<QCoro::Task<QList<PrintDeliveryRecord>>()> load;
        std::function<QCoro::Task<PrintDeliveryRecord>(PrintDeliveryRecord)> resolve;
        std::function<QCoro::Task<int>()> resolveAll;
        std::function<QCoro::Task<PrintDeliveryRecord>(PrintDeliveryRecord, bool)> retry;
    };
    // Answers true only for the confirming choice; the view shows the alert.
    using Ask = std::function<QCoro::Task<bool>(PrintHistoryQuestion)>;

    static const QString kLoadError;
    static const QString kCloseError;
    static const QString kCloseAllError;
    static const QString kRetryError;

    PrintDeliveryHistory(Operations operations, Ask ask, QObject *parent = nullptr);

    const QList<PrintDeliveryRecord> &records() const { return m_records; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<PrintDeliveryRecord> recordWithId(const QString &id) const;

    QCoro::Task<void> refresh();
    QCoro::Task<void> resolve(PrintDeliveryRecord record);
    QCoro::Task<void> resolveAll();
    QCoro::Task<void> retry(PrintDeliveryRecord record);

signals:
    void changed();

private:
    QCoro::Task<void> load();
    void setBusy(bool busy);

    Operations m_ops;
    Ask m_ask;
    QList<PrintDeliveryRecord> m_records;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QString> m_error;
};
