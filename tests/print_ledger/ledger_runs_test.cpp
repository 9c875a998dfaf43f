// Copies delivered in turn: what the ledger holds while each copy is being sent, and after a kill
// at any point of the run.
#include "ledger_fixture.h"

#include "peripheral/printing/print_ledger_database.h"

namespace {

using S = PrintDeliveryStatus;

class LedgerRuns : public ::testing::Test
{
protected:
    // The statuses the ledger holds, in its order.
    QList<S> stored() const
    {
        QList<S> statuses;
        const auto reading = print_ledger_text::read(
            persistence->texts.value(PrintDeliveryStore::storageKey(kScope)),
            PrintDeliveryStore::storageKey(kScope));
        for (const PrintDeliveryRecord &r : reading.records) {
            statuses.append(r.status);
        }
        return statuses;
    }

    testing_support::ManualClock clock;
    std::shared_ptr<MemoryLedgerPersistence> persistence
        = std::make_shared<MemoryLedgerPersistence>();
    PrintDeliveryStore store { persistence };
};

QList<PrintDeliveryRequest> labels(int count)
{
    QList<PrintDeliveryRequest> requests;
    for (int i = 0; i < count; ++i) {
        requests.append(copyRequest("order", QStringLiteral("label:%1").arg(i)));
    }
    return requests;
}

// While a copy is sent the ledger holds it as sending, every copy before it with its outcome and
// every copy after it untouched; an outcome and the next claim are one write.
TEST_F(LedgerRuns, EachSendFindsTheCopiesBeforeItRecordedAndTheNextClaimSharesAWrite)
{
    const QList<PrintDeliveryRequest> requests = labels(3);
    store.prepareAllNow(requests);
    ASSERT_EQ(persistence->writes, 1);
    QList<QList<S>> seen;
    const PrintDeliveryStore::SendAt send = [&](qsizetype at) -> QCoro::Task<PrintDispatchOutcome> {
        seen.append(stored());
        co_return at == 1 ? PrintDispatchOutcome::notSent : PrintDispatchOutcome::dispatched;
    };
    const QList<PrintDeliveryRecord> done = awaitTask(store.deliverInTurn(requests, send));

    EXPECT_EQ(seen,
        QList<QList<S>>(
            { { S::sending, S::prepared, S::prepared }, { S::dispatched, S::sending, S::prepared },
                { S::dispatched, S::notSent, S::sending } }));
    EXPECT_EQ(stored(), QList<S>({ S::dispatched, S::notSent, S::dispatched }));
    ASSERT_EQ(done.size(), 3);
    EXPECT_EQ(done.at(1).destination, "label:1");
    EXPECT_EQ(done.at(1).status, S::notSent);
    EXPECT_EQ(done.at(1).attempts, 1);
    // The first claim, two outcomes each with the next claim, the last outcome.
    EXPECT_EQ(persistence->writes, 1 + 4);
}

// A copy that may not be sent comes back as stored and sends nothing; a copy not yet recorded is
// admitted by its own claim; a send that fails leaves its copy in doubt and the run goes on.
TEST_F(LedgerRuns, CopiesThatMayNotGoAreSkippedAndAFailedSendLeavesItsCopyInDoubt)
{
    const QList<PrintDeliveryRequest> requests = labels(5);
    store.prepareAllNow({ requests.at(0), requests.at(1), requests.at(3) });
    ScriptedSend dispatched;
    awaitTask(store.deliver(requests.at(0), dispatched()));
    ScriptedSend inDoubt { PrintDispatchOutcome::uncertain };
    awaitTask(store.deliver(requests.at(1), inDoubt()));

    QList<qsizetype> sent;
    const PrintDeliveryStore::SendAt send = [&](qsizetype at) -> QCoro::Task<PrintDispatchOutcome> {
        sent.append(at);
        if (at == 3) {
            throw std::runtime_error("printer link broke");
        }
        co_return PrintDispatchOutcome::dispatched;
    };
    const QList<PrintDeliveryRecord> done = awaitTask(store.deliverInTurn(requests, send));

    EXPECT_EQ(sent, QList<qsizetype>({ 2, 3, 4 }));
    QList<S> statuses;
    for (const PrintDeliveryRecord &r : done) {
        statuses.append(r.status);
    }
    EXPECT_EQ(statuses,
        QList<S>({ S::dispatched, S::uncertain, S::dispatched, S::uncertain, S::dispatched }));
    const QList<PrintDeliveryRecord> after = store.listNow(kScope);
    ASSERT_EQ(after.size(), 5);
    for (const PrintDeliveryRecord &r : after) {
        EXPECT_NE(r.status, S::sending) << qPrintable(r.destination) << " left claimed";
    }
}

// A refusal before a claim ends the run: the copy sent before it has its outcome recorded and is
// free again, the copies after it are untouched.
TEST_F(LedgerRuns, ARefusalEndsTheRunAfterRecordingTheCopySentBeforeIt)
{
    const QList<PrintDeliveryRequest> requests = labels(3);
    store.prepareAllNow(requests);
    const PrintDeliveryStore::SendAt send = [](qsizetype) -> QCoro::Task<PrintDispatchOutcome> {
        co_return PrintDispatchOutcome::notSent;
    };
    const PrintDeliveryStore::BeforeClaim refuseSecond = [](const PrintDeliveryRequest &r) {
        if (r.destination == QLatin1String("label:1")) {
            throw StateError("Terminal changed while preparing this print job.");
        }
    };
    EXPECT_THROW(awaitTask(store.deliverInTurn(requests, send, refuseSecond)), StateError);
    EXPECT_EQ(stored(), QList<S>({ S::notSent, S::prepared, S::prepared }));

    // No claim of the first copy is left behind in this process: it is sent again.
    ScriptedSend again;
    EXPECT_EQ(awaitTask(store.deliver(requests.at(0), again())).status, S::dispatched);
    EXPECT_EQ(again.calls, 1);
}

class LedgerRunKilled : public testing_support::TempDirTest
{
protected:
    PrintDeliveryStore openStore()
    {
        return PrintDeliveryStore(
            std::make_shared<PrintLedgerDatabase>(tempPath("print_ledger.sqlite")));
    }
};

// A terminal killed while a run goes on never prints a copy twice without staff: every copy before
// the last one sent is recorded as sent, the last one sent and a copy claimed after it wait for
// staff, the rest are still to print.
TEST_F(LedgerRunKilled, EveryCopyIsSentAtMostOnceAutomatically)
{
    constexpr int kCopies = 400;
    const QList<PrintDeliveryRequest> requests = labels(kCopies);
    openStore().prepareAllNow(requests);
    const int last = lastStepBeforeKill(kCopies / 2, [this, &requests](const auto &report) {
        PrintDeliveryStore store = openStore();
        const PrintDeliveryStore::SendAt send
            = [&report](qsizetype at) -> QCoro::Task<PrintDispatchOutcome> {
            report(int(at));
            co_return PrintDispatchOutcome::dispatched;
        };
        awaitTask(store.deliverInTurn(requests, send));
    });
    ASSERT_GE(last, kCopies / 2);

    // A copy claimed by the killed process reads as uncertain.
    const QList<PrintDeliveryRecord> records = openStore().listNow(kScope);
    ASSERT_EQ(records.size(), kCopies);
    for (int i = 0; i < last; ++i) {
        EXPECT_EQ(records.at(i).status, S::dispatched) << i;
    }
    const S lastSent = records.at(last).status;
    EXPECT_TRUE(lastSent == S::uncertain || lastSent == S::dispatched) << last;
    if (last + 1 < kCopies) {
        // Its outcome and the next claim were one write: both or neither.
        EXPECT_EQ(
            records.at(last + 1).status, lastSent == S::dispatched ? S::uncertain : S::prepared);
    }
    for (int i = last + 2; i < kCopies; ++i) {
        EXPECT_EQ(records.at(i).status, S::prepared) << i;
    }
}

} // namespace
