#pragma once

#include "peripheral/printing/print_delivery_record.h"

#include <QList>
#include <QString>

// The print ledger as one JSON text, {"version":1,"records":[...]}: the form the preferences held
// before the ledger moved to its database, read once when it is carried over.
namespace print_ledger_text {

// The text of the records, in their order.
QByteArray encode(const QList<PrintDeliveryRecord> &records);

// What could be read of a stored ledger text.
struct Reading
{
    QList<PrintDeliveryRecord> records;
    // Some of the text could not be read: records that could not be read whole but still name
    // their job and destination are kept as uncertain copies without bytes, so nothing the
    // ledger held is printed again automatically; what names neither is lost.
    bool damaged = false;
};

// Reads the ledger text of `storageKey` (the scope every record must belong to). Never throws.
Reading read(const QString &text, const QString &storageKey);

// A record's stored form found among the bytes of a damaged file.
struct Found
{
    QString storageKey; // the ledger it belongs to
    PrintDeliveryRecord record;
    // Read whole; else a copy of unknown state made from what the damaged form still names.
    bool whole = false;
    // The form of a copy that left the ledger (StoredPrintLedger::departedForm): the form itself.
    QByteArray departedForm;
};

// Every stored form of a record that `bytes` still hold (the pages of a damaged database file or
// its log, of any age: one record may be found in several versions). Never throws.
QList<Found> scan(const QByteArray &bytes);

// A copy whose stored form could not be read whole, from what `fragment` (its stored form, cut
// short or damaged) still names besides its job and destination: uncertain, without bytes.
PrintDeliveryRecord unknownCopy(const QString &storageKey, const QString &job,
    const QString &destination, const QString &fragment);

} // namespace print_ledger_text
