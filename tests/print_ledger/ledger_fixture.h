#pragma once

#include "config/config_errors.h"
#include "config/preferences_store.h"
#include "peripheral/print_delivery_exceptions.h"
#include "peripheral/printing/print_delivery_store.h"

#include "await.h"
#include "manual_clock.h"
#include "row_name.h"
#include "temp_dir.h"

#include <QMap>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using testing_support::awaitTask;

// Ledger texts in memory; writes longer than `capacity` are refused as storage full.
class MemoryLedgerPersistence final : public PrintDeliveryPersistence
{
public:
    std::optional<QString> read(const QString &key) override
    {
        if (!texts.contains(key)) {
            return std::nullopt;
        }
        return texts.value(key);
    }
    void write(const QString &key, const QString &value) override
    {
        if (value.toUtf8().size() > capacity) {
            throw PrintDeliveryQuotaException();
        }
        ++writes;
        texts.insert(key, value);
    }

    QMap<QString, QString> texts;
    qint64 capacity = std::numeric_limits<qint64>::max();
    int writes = 0;
};

inline const QString kScope = QStringLiteral(R"(["http://127.0.0.1:1/",null,"T1"])");

inline PrintDeliveryRequest copyRequest(const QString &job, const QString &destination = "customer",
    const QString &payload = QStringLiteral("cmVjZWlwdA=="))
{
    PrintDeliveryRequest r;
    r.destination = destination;
    r.document = QStringLiteral("Customer");
    r.job = job;
    r.order = QStringLiteral("1042");
    r.payload = payload;
    r.printerName = QStringLiteral("Customer receipt");
    r.scope = kScope;
    r.target = QStringLiteral("127.0.0.1");
    return r;
}

// A send that answers with a scripted outcome (or throws) and counts how often it ran.
struct ScriptedSend
{
    std::optional<PrintDispatchOutcome> outcome = PrintDispatchOutcome::dispatched;
    int calls = 0;

    PrintDeliveryStore::Send operator()()
    {
        return [this]() -> QCoro::Task<PrintDispatchOutcome> {
            ++calls;
            if (!outcome) {
                throw std::runtime_error("printer link broke");
            }
            co_return *outcome;
        };
    }
};

// A record as the ledger would hold it, for planting stored ledgers.
inline PrintDeliveryRecord storedRecord(
    const QString &job, PrintDeliveryStatus status, const QDateTime &updated, qint64 attempts = 1)
{
    PrintDeliveryRecord r;
    r.job = job;
    r.scope = kScope;
    r.destination = QStringLiteral("customer");
    r.document = QStringLiteral("Customer");
    r.order = QStringLiteral("7");
    r.payload = QStringLiteral("cmVjZWlwdA==");
    r.target = QStringLiteral("127.0.0.1");
    r.printerName = QStringLiteral("Customer receipt");
    r.status = status;
    r.attempts = attempts;
    r.updated = updated;
    return r;
}

inline QString ledgerText(const QList<PrintDeliveryRecord> &records)
{
    QByteArray out = "{\"version\":1,\"records\":[";
    for (qsizetype i = 0; i < records.size(); ++i) {
        out += (i ? "," : "") + records[i].toJson();
    }
    return QString::fromUtf8(out + "]}");
}

inline PrintDeliveryStatus statusOf(const QList<PrintDeliveryRecord> &records, const QString &job)
{
    for (const auto &r : records) {
        if (r.job == job) {
            return r.status;
        }
    }
    throw std::runtime_error("no record of job " + job.toStdString());
}
