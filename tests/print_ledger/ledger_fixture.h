#pragma once

#include "config/config_errors.h"
#include "config/preferences_store.h"
#include "peripheral/print_delivery_exceptions.h"
#include "peripheral/printing/print_delivery_store.h"

#include "await.h"
#include "ledger_texts.h"
#include "manual_clock.h"
#include "row_name.h"
#include "temp_dir.h"

#include <QMap>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testing_support::awaitTask;

using MemoryLedgerPersistence = testing_support::LedgerTexts;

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
    return QString::fromUtf8(print_ledger_text::encode(records));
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

// Runs `work` in a child process that reports each finished step's number through the function it
// is given, kills the child with SIGKILL once it has reported step `killFrom` or later, and
// returns the last step the child reported: all it finished before it died.
inline int lastStepBeforeKill(
    int killFrom, const std::function<void(const std::function<void(int)> &report)> &work)
{
    int acks[2];
    if (::pipe(acks) != 0) {
        throw std::runtime_error("no pipe to the child");
    }
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("no child process");
    }
    if (child == 0) {
        ::close(acks[0]);
        work([&acks](int step) {
            if (::write(acks[1], &step, sizeof step) != sizeof step) {
                ::_exit(1);
            }
        });
        ::pause();
        ::_exit(0);
    }
    ::close(acks[1]);
    int last = -1;
    int got = 0;
    while (last < killFrom && ::read(acks[0], &got, sizeof got) == sizeof got) {
        last = got;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    while (::read(acks[0], &got, sizeof got) == sizeof got) {
        last = got;
    }
    ::close(acks[0]);
    return last;
}
