// Admission, eviction and the refusals of the ledger, with the time in the test's hands.
#include "ledger_fixture.h"

#include "exception_match.h"

namespace {

constexpr qint64 kDay = 24 * 60 * 60;

class LedgerLimits : public ::testing::Test
{
protected:
    QString key() const { return PrintDeliveryStore::storageKey(kScope); }
    void plant(const QList<PrintDeliveryRecord> &records)
    {
        persistence->texts.insert(key(), ledgerText(records));
    }
    QList<PrintDeliveryRecord> fill(int count, PrintDeliveryStatus status, qint64 ageSeconds)
    {
        QList<PrintDeliveryRecord> records;
        for (int i = 0; i < count; ++i) {
            records.append(storedRecord(QStringLiteral("old%1").arg(i), status,
                clock.now().addSecs(-ageSeconds), status == PrintDeliveryStatus::prepared ? 0 : 1));
        }
        return records;
    }

    // Every copy here goes to one printer, which may hold the whole ledger in doubt: these cases
    // are about the ledger's own limits (a printer's share of them is tested below).
    static PrintDeliveryLimits onePrinterMayHoldAll()
    {
        PrintDeliveryLimits limits;
        limits.inDoubtPerPrinter = limits.records;
        limits.inDoubtShare = 1.0;
        return limits;
    }

    testing_support::ManualClock clock;
    std::shared_ptr<MemoryLedgerPersistence> persistence
        = std::make_shared<MemoryLedgerPersistence>();
    PrintDeliveryStore store { persistence, onePrinterMayHoldAll() };
};

// A printer whose every copy ends in doubt holds at most its share of copies in doubt: its
// further copies are held unsent, where they can make room, so the ledger never refuses the
// copies of a printer that works.
TEST(LedgerPrinterShare, APrinterNeverConfirmingIsPausedAndTheOtherKeepsPrinting)
{
    testing_support::ManualClock clock;
    PrintDeliveryLimits limits;
    limits.records = 20;
    limits.inDoubtPerPrinter = 5;
    PrintDeliveryStore store(std::make_shared<MemoryLedgerPersistence>(), limits);
    int doubtfulSends = 0;
    int workingSends = 0;
    for (int round = 0; round < 40; ++round) {
        const QString job = QStringLiteral("order%1").arg(round);
        PrintDeliveryRequest doubtful = copyRequest(job, "kitchen:bar:0");
        doubtful.target = QStringLiteral("10.0.0.66");
        const QList<PrintDeliveryRequest> copies { copyRequest(job, "kitchen:grill:0"), doubtful };
        ASSERT_NO_THROW(store.prepareAllNow(copies)) << round;
        const PrintDeliveryStore::SendAt send
            = [&](qsizetype at) -> QCoro::Task<PrintDispatchOutcome> {
            if (at == 0) {
                ++workingSends;
                co_return PrintDispatchOutcome::dispatched;
            }
            ++doubtfulSends;
            co_return PrintDispatchOutcome::uncertain;
        };
        const QList<PrintDeliveryRecord> done = awaitTask(store.deliverInTurn(copies, send));
        ASSERT_EQ(done.size(), 2);
        EXPECT_EQ(done.at(0).status, PrintDeliveryStatus::dispatched) << round;
        EXPECT_EQ(done.at(1).isHeld(), round >= 5) << round;
        clock.advance(1s);
    }
    EXPECT_EQ(workingSends, 40);
    EXPECT_EQ(doubtfulSends, 5);
    int inDoubt = 0;
    for (const PrintDeliveryRecord &r : store.listNow(kScope)) {
        inDoubt += r.status == PrintDeliveryStatus::uncertain ? 1 : 0;
    }
    EXPECT_EQ(inDoubt, 5) << "copies in doubt are never evicted";
    EXPECT_FALSE(store.nearlyFull());
}

// Printers that never confirm fill the shared share of copies in doubt between them: that pauses
// them, not a printer that works and holds one copy in doubt of its own (a reset once, a damaged
// page recovered), whose tickets go on printing.
TEST(LedgerPrinterShare, TheSharedLimitPausesTheHoldersNotAWorkingPrinterWithOneCopyInDoubt)
{
    testing_support::ManualClock clock;
    PrintDeliveryLimits limits;
    limits.records = 40;
    limits.inDoubtPerPrinter = 5;
    limits.inDoubtShare = 0.25;
    PrintDeliveryStore store(std::make_shared<MemoryLedgerPersistence>(), limits);
    const QStringList failing { "10.0.0.66", "10.0.0.67", "10.0.0.68" };
    int workingSends = 0;
    for (int round = 0; round < 30; ++round) {
        const QString job = QStringLiteral("order%1").arg(round);
        QList<PrintDeliveryRequest> copies { copyRequest(job, "kitchen:grill:0") };
        for (const QString &ip : failing) {
            PrintDeliveryRequest doubtful = copyRequest(job, "kitchen:" + ip + ":0");
            doubtful.target = ip;
            copies.append(doubtful);
        }
        ASSERT_NO_THROW(store.prepareAllNow(copies)) << round;
        const PrintDeliveryStore::SendAt send
            = [&](qsizetype at) -> QCoro::Task<PrintDispatchOutcome> {
            if (at == 0) {
                ++workingSends;
                // The working printer's first copy was cut off once; it prints every other.
                co_return workingSends == 1 ? PrintDispatchOutcome::uncertain
                                            : PrintDispatchOutcome::dispatched;
            }
            co_return PrintDispatchOutcome::uncertain;
        };
        const QList<PrintDeliveryRecord> done = awaitTask(store.deliverInTurn(copies, send));
        ASSERT_EQ(done.size(), 4);
        EXPECT_FALSE(done.at(0).isHeld()) << "round " << round;
        clock.advance(1s);
    }
    EXPECT_EQ(workingSends, 30);
}

// A damaged ledger lost track of more copies for one printer than the printer may hold in doubt,
// and than the ledger holds records: they all wait for staff in doubt, and that printer, which
// is not to blame, keeps printing the copies that come after them, with room for them.
TEST(LedgerPrinterShare, CopiesADamagedLedgerLostTrackOfNeitherPauseTheirPrinterNorFillTheLedger)
{
    testing_support::ManualClock clock;
    PrintDeliveryLimits limits;
    limits.records = 8;
    limits.inDoubtPerPrinter = 3;
    PrintDeliveryStore store(std::make_shared<MemoryLedgerPersistence>(), limits);
    QSet<QString> lost;
    QList<PrintDeliveryRequest> lostCopies;
    for (int i = 0; i < 10; ++i) {
        lost.insert(QStringLiteral("lost%1").arg(i));
        lostCopies.append(copyRequest(QStringLiteral("lost%1").arg(i), "kitchen:grill:0"));
    }
    store.holdMissingCopiesOf(lost);
    QList<PrintDeliveryRecord> held;
    ASSERT_NO_THROW(held = store.prepareAllNow(lostCopies));
    ASSERT_EQ(held.size(), 10);
    for (const PrintDeliveryRecord &r : held) {
        EXPECT_EQ(r.status, PrintDeliveryStatus::uncertain) << r.job.toStdString();
    }
    for (int round = 0; round < 5; ++round) {
        const QList<PrintDeliveryRequest> copies { copyRequest(
            QStringLiteral("new%1").arg(round), "kitchen:grill:0") };
        ASSERT_NO_THROW(store.prepareAllNow(copies)) << round;
        int sends = 0;
        const PrintDeliveryStore::SendAt send
            = [&](qsizetype) -> QCoro::Task<PrintDispatchOutcome> {
            ++sends;
            co_return PrintDispatchOutcome::dispatched;
        };
        const QList<PrintDeliveryRecord> done = awaitTask(store.deliverInTurn(copies, send));
        ASSERT_EQ(done.size(), 1);
        EXPECT_EQ(sends, 1) << "round " << round;
        EXPECT_EQ(done.first().status, PrintDeliveryStatus::dispatched) << "round " << round;
        clock.advance(1s);
    }
    const QList<PrintDeliveryRecord> history = store.listNow(kScope);
    EXPECT_EQ(std::count_if(history.begin(), history.end(),
                  [](const PrintDeliveryRecord &r) {
                      return r.status == PrintDeliveryStatus::uncertain;
                  }),
        10)
        << "every copy in doubt still waits for staff";
}

struct FullCase
{
    const char *name;
    PrintDeliveryStatus status;
    qint64 ageSeconds;
    bool admitted;
};

class LedgerAtRecordLimit : public LedgerLimits, public ::testing::WithParamInterface<FullCase>
{
};

TEST_P(LedgerAtRecordLimit, NewCopyEvictsOnlyWhatMayGo)
{
    const FullCase &c = GetParam();
    QList<PrintDeliveryRecord> records = fill(499, PrintDeliveryStatus::sending, 0);
    records.prepend(storedRecord("first", c.status, clock.now().addSecs(-c.ageSeconds)));
    plant(records);

    // A copy on its way out counts against the limit (one recorded and never sent does not).
    ScriptedSend send;
    if (c.admitted) {
        awaitTask(store.deliver(copyRequest("new"), send()));
        const auto after = awaitTask(store.list(kScope));
        ASSERT_EQ(after.size(), 500);
        EXPECT_EQ(after.last().job, "new");
        EXPECT_NE(after.first().job, "first");
    } else {
        // The sending records are read as uncertain (no send runs here) and stay recent.
        EXPECT_THROW(awaitTask(store.deliver(copyRequest("new"), send())),
            PrintDeliveryHistoryFullException);
        EXPECT_EQ(send.calls, 0);
        const auto after = awaitTask(store.list(kScope));
        ASSERT_EQ(after.size(), 500);
        EXPECT_EQ(after.first().job, "first");
    }
}

using S = PrintDeliveryStatus;

INSTANTIATE_TEST_SUITE_P(Limits, LedgerAtRecordLimit,
    ::testing::Values(FullCase { "dispatched_goes_whatever_its_age", S::dispatched, 0, true },
        FullCase { "resolved_goes_whatever_its_age", S::resolved, 0, true },
        FullCase { "open_exactly_a_day_old_stays", S::uncertain, kDay, false },
        // Nothing of it printed and it prints again in full when its printer answers: a printer
        // that refuses everything must not fill the ledger and stop the printers that work.
        FullCase { "not_sent_recent_goes_before_a_refusal", S::notSent, 60, true },
        FullCase { "open_a_day_and_a_second_old_goes", S::notSent, kDay + 1, true },
        FullCase { "uncertain_recent_stays", S::uncertain, 60, false },
        FullCase { "prepared_stale_goes", S::prepared, kDay + 1, true }),
    testing_support::rowName);

struct NearlyFullCase
{
    const char *name;
    int uncertain; // recent copies in doubt: nothing can make room for them
    int dispatched; // printed copies: the first to go
    bool warned;
};
inline void PrintTo(const NearlyFullCase &row, std::ostream *out)
{
    *out << row.name;
}

class LedgerNearlyFull : public LedgerLimits, public ::testing::WithParamInterface<NearlyFullCase>
{
};

// Staff hear of a ledger filling with copies that cannot make room while there is room left,
// never first from a refusal; printed copies, however many, do not count.
TEST_P(LedgerNearlyFull, IsToldAtTheAdmissionThatCrossesTheShare)
{
    const NearlyFullCase &c = GetParam();
    QList<PrintDeliveryRecord> records;
    for (int i = 0; i < c.uncertain; ++i) {
        records.append(storedRecord(QStringLiteral("doubt%1").arg(i), S::uncertain, clock.now()));
    }
    for (int i = 0; i < c.dispatched; ++i) {
        records.append(storedRecord(QStringLiteral("done%1").arg(i), S::dispatched, clock.now()));
    }
    plant(records);
    EXPECT_FALSE(store.nearlyFull());
    awaitTask(store.prepare(copyRequest("new")));
    EXPECT_EQ(store.nearlyFull(), c.warned);
}

INSTANTIATE_TEST_SUITE_P(Limits, LedgerNearlyFull,
    ::testing::Values(NearlyFullCase { "below_the_share", 399, 0, false },
        // The new copy, recorded and never sent, is on its way out and does not count.
        NearlyFullCase { "the_share_reached", 400, 0, true },
        NearlyFullCase { "printed_copies_do_not_count", 10, 489, false },
        NearlyFullCase { "full_of_doubt_but_one", 498, 1, true }),
    testing_support::rowName);

TEST_F(LedgerLimits, CompletedCopiesExpireAfterSevenDaysAtTheNextAdmission)
{
    plant({ storedRecord("expired", S::dispatched, clock.now().addSecs(-7 * kDay - 1)),
        storedRecord("kept", S::resolved, clock.now().addSecs(-7 * kDay), 0),
        storedRecord("open", S::uncertain, clock.now().addSecs(-30 * kDay)) });
    awaitTask(store.prepare(copyRequest("new")));
    QStringList jobs;
    for (const auto &r : awaitTask(store.list(kScope))) {
        jobs << r.job;
    }
    EXPECT_EQ(jobs, QStringList({ "kept", "open", "new" }));
}

TEST_F(LedgerLimits, ByteBudgetRefusesAnOversizedCopyAndKeepsTheLedger)
{
    const QString huge(2'096'640, QLatin1Char('A'));
    EXPECT_THROW(
        {
            try {
                awaitTask(store.prepare(copyRequest("big", "customer", huge)));
            } catch (const StateError &e) {
                EXPECT_STREQ(e.what(), "Print job is larger than the print history budget");
                throw;
            }
        },
        StateError);
    EXPECT_EQ(persistence->writes, 0);

    plant(fill(3, S::uncertain, 60));
    const QString before = persistence->texts.value(key());
    EXPECT_THROW(awaitTask(store.prepare(copyRequest("big", "customer", huge))),
        PrintDeliveryHistoryFullException);
    EXPECT_EQ(persistence->texts.value(key()), before);
}

TEST_F(LedgerLimits, ByteBudgetAdmitsACopyThatFitsExactly)
{
    // The ledger of one record is 26 bytes plus the record; the budget is 2,096,640 bytes.
    PrintDeliveryRequest probe = copyRequest("fit", "customer", QStringLiteral(""));
    const PrintDeliveryRecord shape
        = awaitTask(PrintDeliveryStore(std::make_shared<MemoryLedgerPersistence>()).prepare(probe));
    const qint64 room = 2'096'640 - 26 - shape.toJson().size();
    probe.payload = QString(room, QLatin1Char('A'));
    EXPECT_NO_THROW(awaitTask(store.prepare(probe)));
    probe.job = "over";
    probe.payload = QString(room + 1, QLatin1Char('A'));
    persistence->texts.clear();
    EXPECT_THROW(awaitTask(store.prepare(probe)), StateError);
}

TEST_F(LedgerLimits, QuotaRefusalEvictsOldestCompletedButNeverTheRecordBeingClosed)
{
    plant({ storedRecord("done", S::dispatched, clock.now().addSecs(-100)),
        storedRecord("stale", S::notSent, clock.now().addSecs(-2 * kDay)) });
    // Room for one record only: the save of the close drops the other, never "stale" itself.
    persistence->capacity
        = ledgerText({ storedRecord("stale", S::resolved, clock.now()) }).size() + 5;
    awaitTask(store.resolve("customer", "stale", kScope));
    const auto after = awaitTask(store.list(kScope));
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.first().job, "stale");
    EXPECT_EQ(after.first().status, S::resolved);

    const int writes = persistence->writes;
    EXPECT_EQ(awaitTask(store.resolveAll(kScope)), 0);
    EXPECT_EQ(persistence->writes, writes) << "nothing open: nothing written";
}

// A disk that refuses the save of a step that made room: the step removed nothing, so the copy
// it took out for room is still held and nobody hears that it was lost (doing what such a notice
// says, then retrying the held copy, would print it twice). A save that goes through once the
// copy is out tells of it.
struct RefusedSaveCase
{
    const char *name;
    bool roomOnceTheHeldCopyGoes;
};
inline void PrintTo(const RefusedSaveCase &row, std::ostream *out)
{
    *out << row.name;
}

class SaveRefusedForRoom : public LedgerLimits,
                           public ::testing::WithParamInterface<RefusedSaveCase>
{
};

TEST_P(SaveRefusedForRoom, OnlyACopyASavedStepRemovedIsToldAsLost)
{
    const bool room = GetParam().roomOnceTheHeldCopyGoes;
    const PrintDeliveryRecord held = storedRecord("held", S::notSent, clock.now().addSecs(-60), 0);
    plant({ held });
    // Room for the new copy alone (its order number is longer than the planted one's).
    const PrintDeliveryRecord alone = storedRecord("new", S::prepared, clock.now(), 0);
    persistence->capacity = room ? ledgerText({ alone }).size() + 64 : 0;

    if (room) {
        ASSERT_NO_THROW(store.prepareNow(copyRequest("new")));
    } else {
        EXPECT_THROW(store.prepareNow(copyRequest("new")), PrintDeliveryQuotaException);
        ScriptedSend send;
        EXPECT_THROW(awaitTask(store.deliver(
                         copyRequest("sent", "customer", QStringLiteral("cmVjZWlwdDI=")), send())),
            PrintDeliveryQuotaException);
        EXPECT_EQ(send.calls, 0);
    }
    const QList<PrintDeliveryRecord> told = store.takeDroppedUnprinted();
    const QSet<QString> toldJobs = store.takeDroppedJobs();
    persistence->capacity = std::numeric_limits<qint64>::max();
    QStringList jobs;
    for (const PrintDeliveryRecord &r : store.listNow(kScope)) {
        jobs << r.job;
    }
    if (room) {
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().job, "held");
        EXPECT_EQ(toldJobs, QSet<QString> { "held" });
        EXPECT_EQ(jobs, QStringList { "new" });
    } else {
        EXPECT_TRUE(told.isEmpty()) << "told lost: " << told.first().job.toStdString();
        EXPECT_TRUE(toldJobs.isEmpty());
        EXPECT_EQ(jobs, QStringList { "held" }) << "the held copy still waits for staff";
        EXPECT_EQ(statusOf(store.listNow(kScope), "held"), S::notSent);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SaveRefusedForRoom,
    ::testing::Values(RefusedSaveCase { "the_disk_refuses_every_save", false },
        RefusedSaveCase { "room_once_the_held_copy_goes", true }),
    testing_support::rowName);

// A copy that never printed, let go to make room, is known by its order's document to every store
// over the same ledgers, under its registration only, until it is recorded again.
TEST_F(LedgerLimits, ACopyLostForRoomIsKnownUntilItIsRecordedAgain)
{
    PrintDeliveryLimits limits = onePrinterMayHoldAll();
    limits.records = 2;
    PrintDeliveryStore small { persistence, limits };
    plant({ storedRecord("held", S::notSent, clock.now().addSecs(-60)) });
    ScriptedSend inDoubt { PrintDispatchOutcome::uncertain };
    ASSERT_NO_THROW(awaitTask(small.deliver(copyRequest("a"), inDoubt())));
    EXPECT_TRUE(small.lostForRoom(kScope, "7", "Customer").isEmpty());
    ASSERT_NO_THROW(awaitTask(small.deliver(copyRequest("b"), inDoubt())));
    const QList<PrintDeliveryRecord> left = small.listNow(kScope);
    ASSERT_TRUE(std::none_of(left.begin(), left.end(), [](const PrintDeliveryRecord &r) {
        return r.job == "held";
    })) << "made room";

    PrintDeliveryStore other { persistence, limits };
    EXPECT_EQ(other.lostForRoom(kScope, "7", "Customer"), QSet<QString> { "customer" });
    EXPECT_TRUE(other.lostForRoom(kScope, "7", "Kitchen").isEmpty());
    EXPECT_TRUE(other.lostForRoom(kScope, "1042", "Customer").isEmpty());
    const QString otherScope = QStringLiteral(R"(["http://127.0.0.1:1/",null,"T2"])");
    EXPECT_TRUE(other.lostForRoom(otherScope, "7", "Customer").isEmpty());

    PrintDeliveryRequest again = copyRequest("held");
    again.order = QStringLiteral("7");
    again.target = QStringLiteral("127.0.0.2"); // the other printer holds the ledger in doubt
    other.prepareNow(again);
    EXPECT_TRUE(small.lostForRoom(kScope, "7", "Customer").isEmpty());
}

// In a full ledger each new copy on its way out takes the place of the first in the eviction
// order: printed copies oldest first (copies of one age in ledger order), then open copies a day
// old, then copies never sent.
TEST_F(LedgerLimits, NewCopiesEvictInOrderOfGroupThenAge)
{
    QList<PrintDeliveryRecord> records = fill(495, S::uncertain, 60);
    records.insert(10, storedRecord("unsent", S::notSent, clock.now().addSecs(-60)));
    records.insert(20, storedRecord("printed-lately", S::dispatched, clock.now().addSecs(-10)));
    records.insert(30, storedRecord("printed-early", S::dispatched, clock.now().addSecs(-100)));
    records.insert(40, storedRecord("stale", S::prepared, clock.now().addSecs(-kDay - 5), 0));
    records.insert(50, storedRecord("closed-early", S::resolved, clock.now().addSecs(-100)));
    plant(records);

    const QStringList expected { "printed-early", "closed-early", "printed-lately", "stale",
        "unsent" };
    QStringList evicted;
    // Each ends in doubt, so that none of them makes room for the next.
    ScriptedSend send { PrintDispatchOutcome::uncertain };
    for (int i = 0; i < expected.size(); ++i) {
        QSet<QString> before;
        for (const PrintDeliveryRecord &r : awaitTask(store.list(kScope))) {
            before.insert(r.job);
        }
        awaitTask(store.deliver(copyRequest(QStringLiteral("new%1").arg(i)), send()));
        for (const PrintDeliveryRecord &r : awaitTask(store.list(kScope))) {
            before.remove(r.job);
        }
        ASSERT_EQ(before.size(), 1) << i;
        evicted.append(*before.begin());
    }
    EXPECT_EQ(evicted, expected);
    EXPECT_THROW(awaitTask(store.deliver(copyRequest("one-too-many"), send())),
        PrintDeliveryHistoryFullException);
}

// Copies prepared together are one write; a copy already recorded comes back as stored, and a
// copy the ledger cannot take ends the batch with its error while those before it stay. Copies
// recorded and never sent count against the ledger's bytes (not its records): here it has room
// for four.
TEST_F(LedgerLimits, ABatchIsOneWriteAndARefusalKeepsTheCopiesBeforeIt)
{
    const qint64 body = PrintDeliveryStore(std::make_shared<MemoryLedgerPersistence>())
                            .prepareNow(copyRequest("a", "label:1"))
                            .toJson()
                            .size();
    PrintDeliveryLimits limits = onePrinterMayHoldAll();
    // {"version":1,"records":[...]}, four bodies and three commas between them.
    limits.bytes = limits.admissionReserve + 26 + 4 * body + 3;
    PrintDeliveryStore store(persistence, limits);
    const QList<PrintDeliveryRecord> first
        = store.prepareAllNow({ copyRequest("a", "label:1"), copyRequest("a", "label:2") });
    EXPECT_EQ(persistence->writes, 1);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first.at(1).destination, "label:2");

    clock.advance(5s);
    EXPECT_THROW(store.prepareAllNow({ copyRequest("a", "label:2"), copyRequest("b", "label:1"),
                     copyRequest("b", "label:2"), copyRequest("b", "label:3") }),
        PrintDeliveryHistoryFullException);
    EXPECT_EQ(persistence->writes, 2);
    const QList<PrintDeliveryRecord> after = awaitTask(store.list(kScope));
    QStringList copies;
    for (const PrintDeliveryRecord &r : after) {
        copies << r.job + QLatin1Char(' ') + r.destination;
    }
    EXPECT_EQ(copies, QStringList({ "a label:1", "a label:2", "b label:1", "b label:2" }));
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after.at(1), first.at(1)) << "recorded once, unchanged";
}

// A run of copies prepared again, as when its order comes round: once one of its copies was
// sent, a copy of it the ledger let go to make room (here the printed one) comes back closed and
// is not recorded again, so nothing of the run goes out twice. While none was sent (the ledger
// refused the rest of the run before), a missing copy is recorded.
struct RunAgainCase
{
    const char *name;
    bool sentBefore;
};
inline void PrintTo(const RunAgainCase &row, std::ostream *out)
{
    *out << row.name;
}

class RunPreparedAgain : public LedgerLimits, public ::testing::WithParamInterface<RunAgainCase>
{
};

TEST_P(RunPreparedAgain, ACopyLetGoIsRecordedAgainOnlyWhileNothingOfItsRunWasSent)
{
    PrintDeliveryLimits limits = onePrinterMayHoldAll();
    limits.records = 3;
    PrintDeliveryStore store(persistence, limits);
    const PrintDeliveryRequest grill = copyRequest("ticket", "kitchen:grill:0");
    const PrintDeliveryRequest bar = copyRequest("ticket", "kitchen:bar:0");
    const auto holdsGrill = [&] {
        const QList<PrintDeliveryRecord> held = store.listNow(kScope);
        return std::any_of(held.begin(), held.end(), [&](const PrintDeliveryRecord &r) {
            return r.id() == PrintDeliveryRecord::idOf(grill.job, grill.destination);
        });
    };
    if (GetParam().sentBefore) {
        store.prepareAllNow({ grill, bar });
        ScriptedSend printed;
        awaitTask(store.deliver(grill, printed()));
        ScriptedSend refused { PrintDispatchOutcome::notSent };
        awaitTask(store.deliver(bar, refused()));
        // Two receipts printed later: the second makes room from the grill's printed copy.
        for (const char *job : { "later1", "later2" }) {
            clock.advance(1s);
            ScriptedSend later;
            awaitTask(store.deliver(copyRequest(job), later()));
        }
    } else {
        store.prepareAllNow({ bar });
    }
    ASSERT_FALSE(holdsGrill());

    const QList<PrintDeliveryRecord> again = store.prepareAllNow({ grill, bar });
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(holdsGrill(), !GetParam().sentBefore);
    EXPECT_EQ(again.at(0).status,
        GetParam().sentBefore ? PrintDeliveryStatus::resolved : PrintDeliveryStatus::prepared);
    EXPECT_EQ(again.at(1).status,
        GetParam().sentBefore ? PrintDeliveryStatus::notSent : PrintDeliveryStatus::prepared);
}

INSTANTIATE_TEST_SUITE_P(Rows, RunPreparedAgain,
    ::testing::Values(RunAgainCase { "a_copy_of_the_run_was_sent", true },
        RunAgainCase { "nothing_of_the_run_was_sent", false }),
    testing_support::rowName);

struct BadLedgerCase
{
    const char *name;
    QString text;
    // What is kept of the copy "x" the text names, if anything.
    std::optional<PrintDeliveryStatus> kept;
};

class UnreadableLedger : public LedgerLimits, public ::testing::WithParamInterface<BadLedgerCase>
{
};

// A damaged ledger never blocks printing and never leads to an automatic reprint: what can be
// read is kept, a copy whose state cannot be read waits for staff as uncertain.
TEST_P(UnreadableLedger, KeepsWhatCanBeReadAndReprintsNothingOnAGuess)
{
    const BadLedgerCase &c = GetParam();
    persistence->texts.insert(key(), c.text);

    const auto records = awaitTask(store.list(kScope));
    ScriptedSend send;
    if (c.kept) {
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records.first().job, "x");
        EXPECT_EQ(records.first().status, *c.kept);
        const PrintDeliveryRecord again = awaitTask(store.deliver(copyRequest("x"), send()));
        EXPECT_EQ(again.status, *c.kept);
        EXPECT_EQ(send.calls, 0) << "a copy of unknown state is sent again only by staff";
    } else {
        EXPECT_TRUE(records.isEmpty());
    }
    EXPECT_EQ(awaitTask(store.deliver(copyRequest("j"), send())).status, S::dispatched);
    EXPECT_EQ(statusOf(awaitTask(store.list(kScope)), "j"), S::dispatched);
}

QString withRecord(const QString &recordJson)
{
    return QStringLiteral(R"({"version":1,"records":[%1]})").arg(recordJson);
}

QString recordJson(const QString &replace, const QString &with)
{
    PrintDeliveryRecord r
        = storedRecord("x", S::dispatched, QDateTime(QDate(2026, 1, 1), QTime(1, 0), Qt::UTC));
    return QString::fromUtf8(r.toJson()).replace(replace, with);
}

QString uncertainRecordJson()
{
    PrintDeliveryRecord r
        = storedRecord("x", S::uncertain, QDateTime(QDate(2026, 1, 1), QTime(1, 0), Qt::UTC));
    return QString::fromUtf8(r.toJson());
}

INSTANTIATE_TEST_SUITE_P(Corrupt, UnreadableLedger,
    ::testing::Values(BadLedgerCase { "not_json", "{\"version\":1,\"rec", std::nullopt },
        BadLedgerCase { "future_version", R"({"version":2,"records":[]})", std::nullopt },
        BadLedgerCase { "records_not_a_list", R"({"version":1,"records":{}})", std::nullopt },
        BadLedgerCase { "duplicate_identity",
            withRecord(recordJson("\"order\":\"7\"", "\"order\":\"8\"") + ","
                + recordJson("\"order\":\"7\"", "\"order\":\"9\"")),
            S::dispatched },
        BadLedgerCase { "record_of_another_terminal",
            withRecord(recordJson(R"(\"T1\")", R"(\"T2\")")), std::nullopt },
        BadLedgerCase {
            "unknown_status", withRecord(recordJson("dispatched", "printed")), S::uncertain },
        BadLedgerCase { "dispatched_without_attempts",
            withRecord(recordJson("\"attempts\":1", "\"attempts\":0")), S::uncertain },
        BadLedgerCase { "empty_document",
            withRecord(recordJson("\"document\":\"Customer\"", "\"document\":\"\"")),
            S::uncertain },
        BadLedgerCase {
            "bad_time", withRecord(recordJson("2026-01-01T01", "yesterday")), S::uncertain },
        BadLedgerCase { "cut_short_in_a_record",
            withRecord(uncertainRecordJson()).left(uncertainRecordJson().size() / 2 + 26),
            S::uncertain },
        BadLedgerCase { "cut_short_after_a_whole_record",
            withRecord(uncertainRecordJson() + ",").chopped(2), S::uncertain }),
    testing_support::rowName);

TEST_F(LedgerLimits, PreparedAndResolvedLoadWithoutAttempts)
{
    plant({ storedRecord("a", S::prepared, clock.now(), 0),
        storedRecord("b", S::resolved, clock.now(), 0) });
    EXPECT_EQ(awaitTask(store.list(kScope)).size(), 2);
}

struct EmptyIdCase
{
    const char *name;
    QString job;
    QString destination;
    QString document;
};

class EmptyIdentifiers : public LedgerLimits, public ::testing::WithParamInterface<EmptyIdCase>
{
};

TEST_P(EmptyIdentifiers, RefusedBeforeAnythingIsStoredOrSent)
{
    PrintDeliveryRequest r = copyRequest(GetParam().job, GetParam().destination);
    r.document = GetParam().document;
    ScriptedSend send;
    for (bool deliver : { false, true }) {
        try {
            deliver ? (void)awaitTask(store.deliver(r, send())) : (void)awaitTask(store.prepare(r));
            ADD_FAILURE() << "empty identifiers must be refused";
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), "Print delivery identifiers must not be empty");
        }
    }
    EXPECT_EQ(send.calls, 0);
    EXPECT_EQ(persistence->writes, 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, EmptyIdentifiers,
    ::testing::Values(EmptyIdCase { "job", "", "customer", "Customer" },
        EmptyIdCase { "destination", "j", "", "Customer" },
        EmptyIdCase { "document", "j", "customer", "" }),
    testing_support::rowName);

TEST_F(LedgerLimits, CloseAndRebindRefuseWhatTheyMayNotChange)
{
    // A copy in doubt may have printed where it went: it is not moved to another printer.
    plant({ storedRecord("sent", S::dispatched, clock.now()),
        storedRecord("bound", S::uncertain, clock.now()) });
    const auto stateError = [](auto task, const char *text) {
        try {
            awaitTask(std::move(task));
            ADD_FAILURE() << "expected: " << text;
        } catch (const StateError &e) {
            EXPECT_STREQ(e.what(), text);
        }
    };
    stateError(store.resolve("customer", "sent", kScope),
        "Only unresolved inactive print deliveries can be resolved");
    stateError(store.bindTarget("customer", "bound", kScope, "10.0.0.2"),
        "Print delivery target cannot be changed");
    stateError(
        store.resolve("customer", "missing", kScope), "Print delivery record does not exist");
    EXPECT_THROW(awaitTask(store.bindTarget("customer", "bound", kScope, "")), ArgumentError);
}

} // namespace
