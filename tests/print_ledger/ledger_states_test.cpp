// The ledger's states in a real database file, each case read back by a fresh store as a
// restarted terminal would.
#include "ledger_fixture.h"

#include "peripheral/printing/print_ledger_database.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// Thirty-two lowercase hex digits, the same form the job id test at the end demands of newJobId.
const QString kJob = QStringLiteral("0123456789abcdef0123456789abcdef");

// States a copy can be in before the event. The last one is a claim found in storage with no live
// process behind it.
enum class From { none, prepared, notSent, uncertain, dispatched, resolved, sendingInDeadProcess };
enum class Event {
    prepare,
    deliver,
    deliverConfirmed,
    deliverThrowing,
    load,
    resolve,
    bindTarget,
};

// One row of the table: reach `from`, apply `event`, then expect the remaining fields from a
// freshly opened store.
struct StateCase
{
    const char *name;
    From from;
    Event event;
    // What the scripted send reports. Empty for events that deliver nothing and for
    // deliverThrowing, whose copy must end uncertain.
    std::optional<PrintDispatchOutcome> outcome;
    PrintDeliveryStatus status;
    // Total over the record's life, including an attempt made while reaching `from`.
    qint64 attempts;
    // Sends made by the event alone, so a copy first delivered in reach and then sent again has
    // attempts 2 but sends 1.
    int sends;
    QString target = QStringLiteral("127.0.0.1");
};

class LedgerStates : public testing_support::TempDirTest,
                     public ::testing::WithParamInterface<StateCase>
{
protected:
    // Each call builds new preferences and database objects over the same two paths, so state
    // passes between stores only through the files. `prefs` is replaced each time and belongs to
    // the latest store.
    PrintDeliveryStore openStore()
    {
        prefs = std::make_shared<SettingsPreferencesStore>(tempPath("preferences.ini"));
        return PrintDeliveryStore(
            std::make_shared<PrintLedgerDatabase>(tempPath("print_ledger.sqlite"), prefs));
    }

    // Brings the ledger to the starting state through a store of its own, which is gone before the
    // event runs.
    void reach(From from)
    {
        // Opened before the switch because this is what sets `prefs`, which the
        // sendingInDeadProcess branch writes through.
        PrintDeliveryStore store = openStore();
        ScriptedSend send;
        switch (from) {
        case From::none:
            return;
        case From::prepared:
            awaitTask(store.prepare(copyRequest(kJob)));
            return;
        case From::notSent:
            send.outcome = PrintDispatchOutcome::notSent;
            break;
        case From::uncertain:
            send.outcome = PrintDispatchOutcome::uncertain;
            break;
        case From::dispatched:
            break;
        // Closed without ever being sent, hence the 0 attempts expected of a resolved copy.
        case From::resolved:
            awaitTask(store.prepare(copyRequest(kJob)));
            awaitTask(store.resolve("customer", kJob, kScope));
            return;
        case From::sendingInDeadProcess:
            // Planted in the preferences, where the ledger was kept before: carried over.
            prefs->setText(PrintDeliveryStore::storageKey(kScope),
                ledgerText({ storedRecord(
                    kJob, PrintDeliveryStatus::sending, clock.now().addSecs(-60)) }));
            return;
        }
        // Shared by notSent, uncertain and dispatched. The copy was never prepared, so this one
        // call both records and sends it, leaving attempts at 1.
        awaitTask(store.deliver(copyRequest(kJob), send()));
    }

    testing_support::ManualClock clock;
    std::shared_ptr<SettingsPreferencesStore> prefs;
};

// Runs the event in a second store and reads the result in a third, so a change kept only in
// memory would fail the checks.
TEST_P(LedgerStates, TransitionHoldsAcrossARestart)
{
    const StateCase &c = GetParam();
    reach(c.from);
    // Puts the event later than anything reach wrote, so `updated` tells whether the event wrote
    // the record.
    clock.advance(1min);
    const QDateTime eventTime = clock.now().toUTC();

    PrintDeliveryStore store = openStore();
    ScriptedSend send;
    send.outcome = c.outcome;
    switch (c.event) {
    case Event::prepare:
        awaitTask(store.prepare(copyRequest(kJob)));
        break;
    case Event::deliver:
    case Event::deliverThrowing:
        awaitTask(store.deliver(copyRequest(kJob), send()));
        break;
    case Event::deliverConfirmed:
        // The true confirms a reprint: it lets an uncertain copy go out again, but a dispatched or
        // resolved one still stays unsent.
        awaitTask(store.deliver(copyRequest(kJob), send(), true));
        break;
    case Event::load:
        // Listing alone must turn the dead claim uncertain and store that.
        awaitTask(store.list(kScope));
        break;
    case Event::resolve:
        awaitTask(store.resolve("customer", kJob, kScope));
        break;
    case Event::bindTarget:
        awaitTask(store.bindTarget("customer", kJob, kScope, "10.0.0.9"));
        break;
    }
    EXPECT_EQ(send.calls, c.sends);

    // Separates the read back from the event: if the final listing rewrote the record, its time
    // would no longer equal eventTime.
    clock.advance(1min);
    const auto records = awaitTask(openStore().list(kScope));
    ASSERT_EQ(records.size(), 1);
    const PrintDeliveryRecord &r = records.first();
    EXPECT_EQ(printDeliveryStatusName(r.status), printDeliveryStatusName(c.status));
    EXPECT_EQ(r.attempts, c.attempts);
    EXPECT_EQ(r.target.value_or(""), c.target);
    // The payload stays only while the delivery is not completed; a dispatched copy, for example,
    // has lost it.
    EXPECT_EQ(r.payload.has_value(), !isCompletedPrintDelivery(c.status));
    // Covers the cases in which the event must write. The others are a repeated prepare and
    // deliveries refused for uncertain, dispatched or resolved copies.
    if (c.sends > 0 || c.event == Event::load || c.event == Event::resolve
        || c.event == Event::bindTarget || c.from == From::none) {
        EXPECT_EQ(r.updated, eventTime) << "a write sets the time";
    } else {
        EXPECT_LT(r.updated, eventTime) << "an ignored request leaves the record as stored";
    }
    // The mask keeps the owner, group and other bits and drops Qt's separate bits for the current
    // user. A file of mode 0600 reads as 0x6600, and masking leaves 0x6000, which is ReadOwner
    // with WriteOwner; any group or other access would fail.
    EXPECT_EQ(
        QFile::permissions(tempPath("print_ledger.sqlite")) & QFileDevice::Permissions(0x7077),
        QFile::ReadOwner | QFile::WriteOwner)
        << "the file holds customer details";
}

using S = PrintDeliveryStatus;
using O = PrintDispatchOutcome;

// The numbers after the expected status are attempts, then sends. In not_sent_sent_again, reach
// makes attempt 1 and the event attempt 2, giving 2, 1.
INSTANTIATE_TEST_SUITE_P(Transitions, LedgerStates,
    ::testing::Values(
        StateCase { "new_copy_prepared", From::none, Event::prepare, {}, S::prepared, 0, 0 },
        StateCase {
            "new_copy_sent", From::none, Event::deliver, O::dispatched, S::dispatched, 1, 1 },
        StateCase { "prepared_sent_not_reached", From::prepared, Event::deliver, O::notSent,
            S::notSent, 1, 1 },
        StateCase { "not_sent_sent_again", From::notSent, Event::deliver, O::dispatched,
            S::dispatched, 2, 1 },
        StateCase { "uncertain_reprinted_on_confirmation", From::uncertain, Event::deliverConfirmed,
            O::dispatched, S::dispatched, 2, 1 },
        StateCase { "uncertain_kept_without_confirmation", From::uncertain, Event::deliver,
            O::dispatched, S::uncertain, 1, 0 },
        StateCase { "dispatched_never_sent_again", From::dispatched, Event::deliverConfirmed,
            O::dispatched, S::dispatched, 1, 0 },
        StateCase { "resolved_never_sent", From::resolved, Event::deliverConfirmed, O::dispatched,
            S::resolved, 0, 0 },
        StateCase {
            "prepare_again_keeps_stored", From::notSent, Event::prepare, {}, S::notSent, 1, 0 },
        StateCase { "send_outcome_uncertain", From::prepared, Event::deliver, O::uncertain,
            S::uncertain, 1, 1 },
        StateCase { "failed_send_is_uncertain_not_unsent", From::prepared, Event::deliverThrowing,
            {}, S::uncertain, 1, 1 },
        StateCase { "sending_of_ended_process_turns_uncertain", From::sendingInDeadProcess,
            Event::load, {}, S::uncertain, 1, 0 },
        StateCase {
            "open_copy_closed_by_staff", From::uncertain, Event::resolve, {}, S::resolved, 1, 0 },
        StateCase { "not_sent_rebound", From::notSent, Event::bindTarget, {}, S::notSent, 1, 0,
            QStringLiteral("10.0.0.9") }),
    testing_support::rowName);

// Pins the stored text itself, so reordering fields or changing the escaping or time format fails
// even if the ledger could still read its own output.
TEST(LedgerStoredForm, EncodedByteExact)
{
    // The 42 milliseconds must come out padded, as .042Z.
    testing_support::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7, 42), Qt::UTC));
    auto persistence = std::make_shared<MemoryLedgerPersistence>();
    PrintDeliveryStore store(persistence);
    // The quote in the job id and those in the scope below must be escaped inside the JSON.
    PrintDeliveryRequest request = copyRequest(QStringLiteral("job\"1"));
    request.scope = QStringLiteral(R"(["https://a.test/","S 1","T/1"])");
    request.order.reset();
    awaitTask(store.prepare(request));
    ScriptedSend send;
    // This copy keeps the default scope, so it lands under a second key and each text holds a
    // single record.
    awaitTask(store.deliver(copyRequest(QStringLiteral("j2"), "kitchen:4:0"), send()));

    const QString key = QStringLiteral(
        "print.delivery.v1.%5B%22https%3A%2F%2Fa.test%2F%22%2C%22S%201%22%2C%22T%2F1%22%5D");
    ASSERT_TRUE(persistence->texts.contains(key))
        << persistence->texts.keys().join(' ').toStdString();
    EXPECT_EQ(persistence->texts.value(key).toStdString(),
        R"({"version":1,"records":[{"scope":"[\"https://a.test/\",\"S 1\",\"T/1\"]","job":"job\"1",)"
        R"("destination":"customer","document":"Customer","order":null,"payload":"cmVjZWlwdA==",)"
        R"("target":"127.0.0.1","printerName":"Customer receipt","status":"prepared","attempts":0,)"
        R"("updated":"2026-03-01T09:05:07.042Z"}]})");
    // After dispatch the payload is null and attempts is 1, while the merely prepared copy above
    // keeps its payload.
    EXPECT_EQ(persistence->texts.value(PrintDeliveryStore::storageKey(kScope)).toStdString(),
        R"({"version":1,"records":[{"scope":"[\"http://127.0.0.1:1/\",null,\"T1\"]","job":"j2",)"
        R"("destination":"kitchen:4:0","document":"Customer","order":"1042","payload":null,)"
        R"("target":"127.0.0.1","printerName":"Customer receipt","status":"dispatched","attempts":1,)"
        R"("updated":"2026-03-01T09:05:07.042Z"}]})");
}

// Characters outside the unreserved set are percent-encoded by UTF-8 byte, so é becomes the two
// escapes %C3%A9.
TEST(LedgerStoredForm, StorageKeyKeepsOnlyUriComponentCharacters)
{
    EXPECT_EQ(PrintDeliveryStore::storageKey(QStringLiteral("a-_.!~*'()é[]")),
        QStringLiteral("print.delivery.v1.a-_.!~*'()%C3%A9%5B%5D"));
    // An empty scope is refused instead of yielding the bare prefix as a key.
    EXPECT_THROW(PrintDeliveryStore::storageKey(QString()), ArgumentError);
}

TEST(LedgerJobIds, ThirtyTwoLowercaseHexDigitsEachTimeNew)
{
    const QString a = PrintDeliveryStore::newJobId();
    const QString b = PrintDeliveryStore::newJobId();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}

} // namespace
