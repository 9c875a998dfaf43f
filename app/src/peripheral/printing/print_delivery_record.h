#pragma once

#include "peripheral/printing/printing_types.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

class JsonValue;

// Where one document copy stands on its way to a printer. Stored by name.
enum class PrintDeliveryStatus { prepared, sending, dispatched, notSent, uncertain, resolved };

QString printDeliveryStatusName(PrintDeliveryStatus status);
std::optional<PrintDeliveryStatus> printDeliveryStatusFromName(QStringView name);
// prepared, notSent and uncertain: staff may retry or close these.
bool isOpenPrintDelivery(PrintDeliveryStatus status);
// dispatched and resolved: the only ones that age out.
bool isCompletedPrintDelivery(PrintDeliveryStatus status);
PrintDeliveryStatus printDeliveryStatusFor(PrintDispatchOutcome outcome);

// The stored print ledger cannot be read or breaks its rules: printing under its terminal stops
// until it is dealt with.
class PrintDeliveryFormatError : public std::runtime_error
{
public:
    PrintDeliveryFormatError()
        : std::runtime_error("Print delivery history is invalid; printing blocked")
    { }
};

// One copy of one printed document in the print ledger.
struct PrintDeliveryRecord
{
    QString job;
    QString scope;
    QString destination;
    QString document;
    std::optional<QString> order;
    // The exact bytes to send, as standard base64; dropped once the copy is dispatched or closed.
    std::optional<QString> payload;
    std::optional<QString> target;
    std::optional<QString> printerName;
    PrintDeliveryStatus status = PrintDeliveryStatus::prepared;
    qint64 attempts = 0;
    QDateTime updated;
    // In doubt because a damaged ledger lost what became of it, not because its printer failed
    // to confirm it: it does not count among its printer's copies in doubt. Cleared when the
    // copy is sent again.
    bool stateLost = false;

    // Compact JSON ["<job>","<destination>"]: no two records of one ledger share it.
    QString id() const;
    static QString idOf(const QString &job, const QString &destination);
    // The job and destination an id was made of.
    static std::pair<QString, QString> partsOfId(const QString &id);
    bool hasTarget() const { return target && !target->isEmpty(); }
    // Not sent and never tried: held back while its printer was paused. Only staff send it.
    bool isHeld() const { return status == PrintDeliveryStatus::notSent && attempts == 0; }

    // A copy with the status and `updated` set to now (UTC).
    PrintDeliveryRecord withStatus(PrintDeliveryStatus next) const;

    // The stored object, keys in stored order, compact.
    QByteArray toJson() const;
    // Throws std::runtime_error for anything but a valid stored record.
    static PrintDeliveryRecord fromJson(const JsonValue &value);

    bool operator==(const PrintDeliveryRecord &) const = default;
};
