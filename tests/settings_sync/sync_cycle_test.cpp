/*
 * Checks how the sync carries a settings request from the poll, through the "applying"
 * acknowledgement and the apply, to a stored receipt and the reported outcome. Each test sets the
 * fake server's answers first, then runs cycles and reads the acknowledgements, the receipt and
 * the applied names. The receipt is what links one cycle to the next: it lets a lost
 * acknowledgement be sent again and a repeated request be answered without a second apply.
 */
#include "sync_fixture.h"

#include "server/json/json_write.h"

#include <ostream>

namespace {

using namespace sync_test;

TEST_F(SyncTest, AppliesAPendingRequestAndKeepsItsReceiptUntilTheOutcomeIsAcknowledged)
{
    server.on("GET", kSyncPath,
        FakeResponse::json(pendingAnswer(QStringLiteral("r-1"), 3, QStringLiteral("pending"),
            Snapshot().withName(QStringLiteral("Counter")).json())));
    // "applying" is accepted; the outcome's acknowledgement is lost on the network.
    server.enqueue("POST", kAckPath, accepted());
    // The queued answers are used up in order, the first by "applying" and the second by
    // "applied". Later acknowledgements get the standing accepted answer from the fixture.
    server.enqueue("POST", kAckPath, FakeResponse::json(QByteArray("{}"), 503));
    startAndSettle();

    EXPECT_EQ(applied, QStringList { QStringLiteral("Counter") });
    EXPECT_EQ(config->terminalDetails()->name, QStringLiteral("Counter"));
    EXPECT_EQ(acks(), (QStringList { QStringLiteral("applying"), QStringLiteral("applied") }));
    const ParsedJson pending = ParsedJson::parse(receipt().toUtf8());
    EXPECT_EQ(pending.root()["request_id"].text(), QStringLiteral("r-1"));
    EXPECT_EQ(pending.root()["version"].toInt(), 3);
    EXPECT_EQ(pending.root()["status"].text(), QStringLiteral("applied"));
    // The outcome is stored with this flag still set, because the 503 left it unknown whether the
    // server had heard it. The flag is what makes the next cycle send it again.
    EXPECT_TRUE(pending.root()["ack_pending"].toBool());
    EXPECT_TRUE(pending.root()["signature"].isText());
    EXPECT_FALSE(receipt().contains(kApiKey));
    EXPECT_EQ(config->apiKey(), kApiKey);

    // The next cycle sends the lost acknowledgement before it asks for the pending request, and
    // answers the same request from the receipt without applying it again.
    server.clearRequests();
    cycle();
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests.at(0).path, kAckPath);
    EXPECT_EQ(requests.at(1).path, kSyncPath);
    // The first "applied" is the one that was lost, sent again from the receipt. The second
    // answers request r-1, version 3, which the server still reports as pending.
    EXPECT_EQ(acks(), (QStringList { QStringLiteral("applied"), QStringLiteral("applied") }));
    EXPECT_FALSE(ParsedJson::parse(receipt().toUtf8()).root()["ack_pending"].toBool());
    EXPECT_EQ(applied.size(), 1);
}

TEST_F(SyncTest, AnApplyingAcknowledgementTheServerRefusesMeansNoApply)
{
    server.on("GET", kSyncPath,
        FakeResponse::json(pendingAnswer(QStringLiteral("r-1"), 1, QStringLiteral("pending"))));
    // Refusing "applying" stops the request before anything changes. A failure of the later
    // outcome message is different: by then the settings are applied, and a receipt has to
    // remember it.
    server.on("POST", kAckPath, FakeResponse::json(QByteArray(R"({"error": "stale"})"), 409));
    startAndSettle();
    EXPECT_EQ(acks(), QStringList { QStringLiteral("applying") });
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_TRUE(receipt().isEmpty());
}

TEST_F(SyncTest, ABusyGateDefersOnceAndAppliesOnTheFirstTickAfterItIsSafe)
{
    bool busy = true;
    // The check holds a reference to a local variable, so it is unregistered at the end of the
    // test, before `busy` goes out of scope.
    config->settingsSafety().registerCheck(this, [&busy] { return busy; });
    server.on("GET", kSyncPath,
        FakeResponse::json(pendingAnswer(QStringLiteral("r-7"), 2, QStringLiteral("pending"))));
    startAndSettle();
    cycle();
    cycle();
    // Three polls have seen the busy gate by now, the one at the start and two cycles, yet the
    // server was told just once.
    EXPECT_EQ(acks(), QStringList { QStringLiteral("deferred") });
    EXPECT_TRUE(applied.isEmpty());

    // Still busy: a tick that is not a poll period does nothing.
    const int polls = sync->pollCount();
    sync->tick();
    EXPECT_EQ(sync->pollCount(), polls);
    busy = false;
    // With the gate free, the very next tick polls, without waiting for a full poll period to
    // pass.
    sync->tick();
    EXPECT_EQ(sync->pollCount(), polls + 1);
    // Waits for the poll that the tick started. The list below has a single "applied", so no
    // further round of acknowledgements was sent.
    cycle();
    EXPECT_EQ(applied.size(), 1);
    EXPECT_EQ(acks(),
        (QStringList {
            QStringLiteral("deferred"), QStringLiteral("applying"), QStringLiteral("applied") }));
    config->settingsSafety().unregister(this);
}

TEST_F(SyncTest, ARefusedReceiptWriteIsRetriedByTheNextCycle)
{
    server.on("GET", kSyncPath,
        FakeResponse::json(pendingAnswer(QStringLiteral("r-2"), 1, QStringLiteral("pending"))));
    prefs->setFailWritesOf(kReceiptKey);
    startAndSettle();
    // The outcome is not reported while its receipt cannot be stored. Otherwise a repeat of the
    // request would find no record of it.
    EXPECT_EQ(acks(), QStringList { QStringLiteral("applying") });
    EXPECT_TRUE(receipt().isEmpty());

    prefs->setFailWritesOf(QString());
    cycle();
    // With no receipt to answer from, the second cycle handles the request from the start: one
    // "applying" from the failed attempt, then "applying" and "applied".
    EXPECT_EQ(acks(),
        (QStringList {
            QStringLiteral("applying"), QStringLiteral("applying"), QStringLiteral("applied") }));
    EXPECT_FALSE(ParsedJson::parse(receipt().toUtf8()).root()["ack_pending"].toBool());
}

TEST_F(SyncTest, WithoutAPairedTerminalACycleAsksNothing)
{
    awaitTask(config->unregisterTerminal());
    startAndSettle();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(SyncTest, PollsEveryFifteenTicksWithoutThePushChannel)
{
    startAndSettle();
    server.clearRequests();
    // Stops one tick short of the period. At 15 ticks that is 14 ticks without a request, and the
    // tick after the loop is the one that polls.
    for (int tick = 1; tick < TerminalSettingsSync::kPollPeriodTicks; ++tick) {
        sync->tick();
    }
    EXPECT_EQ(server.requestCount(), 0);
    sync->tick();
    // Joins the poll started by the tick instead of asking again; a separate poll would make the
    // count below 2.
    cycle();
    EXPECT_EQ(server.requestsTo("GET", kSyncPath).size(), 1);
    EXPECT_EQ(server.cable().acceptedSocketCount(), 0);
}

// What a request or a receipt left behind makes the sync do: the acknowledgements it sends and
// whether it applies anything.
struct RequestCase
{
    const char *name;
    QByteArray answer;
    QString storedReceipt; // "" for none
    QStringList acks;
    // Off by default, so a row that leaves it out also expects the stored terminal to stay
    // untouched.
    bool applies = false;
};

void PrintTo(const RequestCase &c, std::ostream *os)
{
    *os << c.name;
}

class SyncRequestTest : public SyncTest, public testing::WithParamInterface<RequestCase>
{
};

TEST_P(SyncRequestTest, AnswersEveryRequestWithItsCodeAndLosesNothing)
{
    const RequestCase &c = GetParam();
    if (!c.storedReceipt.isEmpty()) {
        // The receipt has to be in place before the sync starts, because the first cycle already
        // decides by it.
        prefs->setValue(kReceiptKey, c.storedReceipt);
    }
    // Taken before the sync runs, so the comparison further down covers the whole stored record
    // and not just the name.
    const QVariant stored = prefs->value(AppConfig::kRegisteredTerminal);
    server.on("GET", kSyncPath, FakeResponse::json(c.answer));
    startAndSettle();
    EXPECT_EQ(acks(), c.acks);
    EXPECT_EQ(applied.isEmpty(), !c.applies);
    if (!c.applies) {
        EXPECT_EQ(prefs->value(AppConfig::kRegisteredTerminal), stored);
        EXPECT_EQ(config->terminalDetails()->name, QStringLiteral("Till 1"));
    }
    // The applying state must be cleared after a failure as well as after a success.
    EXPECT_FALSE(config->settingsSafety().applying());
    EXPECT_EQ(config->apiKey(), kApiKey);
    // This fragment occurs both in the paired key and in the key one row puts into its snapshot,
    // so neither may reach the receipt.
    EXPECT_FALSE(receipt().contains(QStringLiteral("key-")));
}

QByteArray pendingWith(const Snapshot &snapshot)
{
    return pendingAnswer(QStringLiteral("r-1"), 1, QStringLiteral("pending"), snapshot.json());
}

// The same two methods as the fixture's default, in the other order. Order alone makes the
// snapshot one that is refused.
const QString kReversedPaymentMethods
    = QStringLiteral(R"({"data": [{"id": "pm-2", "type": "payment_method"},
        {"id": "pm-1", "type": "payment_method"}]})");

// Requests that are malformed or already finished get no answer at all. Version 4 is silent too,
// being below the receipt's version 5. A request that failed before, with the same id and version
// 2, gets its stored error again without a new "applying". Snapshots that cannot be used are
// refused after "applying", so those rows expect two entries. In the last row the snapshot's own
// key is ignored and the rest is applied.
INSTANTIATE_TEST_SUITE_P(Requests, SyncRequestTest,
    testing::Values(RequestCase { "WithoutSync", R"({"data": {}})", {}, {} },
        RequestCase { "NothingPending", R"({"sync": null})", {}, {} },
        RequestCase { "VersionZero", pendingAnswer("r-1", 0, "pending"), {}, {} },
        RequestCase { "EmptyRequestId", pendingAnswer("", 1, "pending"), {}, {} },
        RequestCase { "StatusApplied", pendingAnswer("r-1", 1, "applied"), {}, {} },
        RequestCase { "OlderThanTheReceipt", pendingAnswer("r-1", 4, "pending"),
            R"({"request_id": "r-0", "version": 5, "status": "applied", "ack_pending": false})",
            {} },
        RequestCase { "AFailedRequestAgain", pendingAnswer("r-1", 2, "applying"),
            R"({"request_id": "r-1", "version": 2, "status": "failed", "ack_pending": false,
                "error_code": "unsupported_auto_discount"})",
            { "failed:unsupported_auto_discount" } },
        RequestCase { "DeferredIsAppliedWhenSafe", pendingAnswer("r-1", 1, "deferred"), {},
            { "applying", "applied" }, true },
        RequestCase { "AnotherTerminal", pendingWith(Snapshot().withId("t-99")), {},
            { "applying", "failed:terminal_mismatch" } },
        RequestCase { "AnotherStore", pendingWith(Snapshot().withStore("s-2")), {},
            { "applying", "failed:terminal_mismatch" } },
        RequestCase { "MissingIncludedPrinter",
            pendingWith(Snapshot().withRelationships(R"("kitchen_printers": {"data":
                [{"id": "kp-9", "type": "kitchen_printer"}]})")),
            {}, { "applying", "failed:incomplete_settings_snapshot" } },
        RequestCase { "TrainingMode",
            pendingWith(Snapshot().withAttributes(R"("training_mode": true)")), {},
            { "applying", "failed:unsupported_training_mode" } },
        RequestCase { "ResetDevice",
            pendingWith(Snapshot().withAttributes(R"("reset_device": true)")), {},
            { "applying", "failed:unsupported_reset_device" } },
        RequestCase { "ReorderedPaymentMethods",
            pendingWith(Snapshot().withPaymentMethods(kReversedPaymentMethods)), {},
            { "applying", "failed:unsupported_payment_methods" } },
        RequestCase { "AnApiKeyInTheSnapshot",
            pendingWith(Snapshot().withAttributes(R"("api_key": "stolen-key-0000")")), {},
            { "applying", "applied" }, true }),
    [](const testing::TestParamInfo<RequestCase> &info) { return std::string(info.param.name); });

} // namespace
