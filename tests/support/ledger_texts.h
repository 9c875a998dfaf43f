#pragma once

#include "peripheral/print_delivery_exceptions.h"
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/printing/print_ledger_text.h"

#include <QMap>

#include <limits>

namespace testing_support {

// Print ledgers kept in memory as whole texts, the form the preferences held: a test plants and
// reads them as texts. A save longer than `capacity` bytes is refused as storage full.
class LedgerTexts final : public PrintDeliveryPersistence
{
public:
    StoredPrintLedger load(const QString &key) override
    {
        StoredPrintLedger ledger;
        if (!texts.contains(key)) {
            return ledger;
        }
        print_ledger_text::Reading reading = print_ledger_text::read(texts.value(key), key);
        for (PrintDeliveryRecord &r : reading.records) {
            ledger.append(std::move(r));
        }
        ledger.damaged = reading.damaged;
        return ledger;
    }
    void save(const QString &key, const StoredPrintLedger &ledger, const QSet<QString> &,
        const QSet<QString> &) override
    {
        const QByteArray text = print_ledger_text::encode(ledger.records);
        if (text.size() > capacity) {
            throw PrintDeliveryQuotaException();
        }
        ++writes;
        texts.insert(key, QString::fromUtf8(text));
    }

    QMap<QString, QString> texts;
    qint64 capacity = std::numeric_limits<qint64>::max();
    int writes = 0;
};

} // namespace testing_support
