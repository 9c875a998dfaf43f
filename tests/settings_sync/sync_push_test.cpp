/*
 * Runs the settings sync and its HTTP transport against a fake back office. The push tests begin
 * by starting the sync and waiting for its subscription, then broadcast over the fake cable or
 * stop or re-pair the terminal, and read the effect from two listeners, the poll count and the
 * server's request log. The transport tests leave the sync aside and turn one canned answer into a
 * short outcome text. Both parameterized suites are tables, so a new message or answer is normally
 * one new row.
 */
#include "sync_fixture.h"

#include <QSignalSpy>

#include <ostream>

namespace {

using namespace sync_test;

// The same terminal with the store-settings channel switched on.
class SyncPushTest : public SyncTest
{
protected:
    // Set in the constructor because it runs before SetUp, so the flag is already on when
    // SyncTest::SetUp runs.
    SyncPushTest() { pushChannel = true; }

    void SetUp() override
    {
        // The base set-up has to come first: the listeners below attach to sync.
        SyncTest::SetUp();
        shiftWatch = sync->shiftChanges().listen([this] { ++shifts; });
        menuWatch = sync->menuChanges().listen([this](std::optional<int> v) { menus.append(v); });
    }

    // Started, subscribed, and the poll the confirmation asked for has ended.
    void startSubscribed()
    {
        // Starting alone is not enough for the push tests: the confirmation arrives later over the
        // socket, and broadcasts sent before it would have no subscriber. The ASSERT macros return
        // from the function they stand in, which is why these helpers return void.
        startAndSettle();
        ASSERT_TRUE(waitUntil([&] { return sync->isSubscribed(); }));
        cycle();
    }

    // Sends a message on the channel, then a closed shift behind it, and waits for that one:
    // the socket keeps their order, so the first has been handled too.
    void deliver(const QByteArray &message)
    {
        // Taken before the broadcast, so the wait compares against the count from before either
        // message.
        const int before = shifts;
        ASSERT_EQ(server.cable().broadcast(kChannel, message), 1);
        server.cable().broadcast(kChannel, R"({"body": {"type": "shift_closed"}})");
        ASSERT_TRUE(waitUntil([&] { return shifts > before; }));
    }

    int shifts = 0;
    QList<std::optional<int>> menus;
    // Declared after shifts and menus, so both subscriptions are destroyed before the counters
    // that their callbacks write to.
    BroadcastStream<>::Subscription shiftWatch;
    BroadcastStream<std::optional<int>>::Subscription menuWatch;
};

TEST_F(SyncPushTest, AConfirmedChannelAnnouncesShiftAndMenuAndSlowsPollingToItsLongPeriod)
{
    startSubscribed();
    EXPECT_EQ(server.cable().subscribedIdentifiers(), QStringList { kChannel });
    // The confirmation itself counts as one shift change and one menu change without a version.
    // Tests that count messages therefore start from these values, not from zero.
    EXPECT_EQ(shifts, 1);
    EXPECT_EQ(menus, (QList<std::optional<int>> { std::nullopt }));
    // The start's poll, and the test's own; the confirmation's poll shares the start's when it
    // arrives while that one runs, and is one more when it arrives after it.
    const auto polls = server.requestsTo("GET", kSyncPath).size();
    EXPECT_GE(polls, 2);
    EXPECT_LE(polls, 3);

    // From here the log holds only what the ticks cause. With a period of N the loop makes N - 1
    // ticks, which must send nothing, and the single tick after it must bring exactly one poll.
    server.clearRequests();
    for (int tick = 1; tick < TerminalSettingsSync::kSubscribedPollPeriodTicks; ++tick) {
        sync->tick();
    }
    EXPECT_EQ(server.requestCount(), 0);
    sync->tick();
    cycle();
    EXPECT_EQ(server.requestsTo("GET", kSyncPath).size(), 1);
}

TEST_F(SyncPushTest, ANewKeyDropsTheOldSocketAndSubscribesAgain)
{
    startSubscribed();
    // The spy must exist before the new key is paired, or the closing of the old socket could be
    // missed.
    QSignalSpy closed(&server.cable(), &testing_support::FakePushChannel::socketClosed);
    pair(QStringLiteral("repaired-key-55aa01"));
    cycle();
    ASSERT_TRUE(waitUntil([&] { return closed.size() == 1 && sync->isSubscribed(); }));
    // Two sockets accepted and one still open: the first was replaced, not kept beside the second.
    EXPECT_EQ(server.cable().acceptedSocketCount(), 2);
    EXPECT_EQ(server.cable().openSocketCount(), 1);
}

TEST_F(SyncPushTest, StoppingDropsTheSubscription)
{
    startSubscribed();
    sync->stop();
    ASSERT_TRUE(waitUntil([&] { return server.cable().openSocketCount() == 0; }));
    EXPECT_FALSE(sync->isSubscribed());
    // Polling by hand after stop() must still finish, but without being counted as a poll.
    const int polls = sync->pollCount();
    awaitTask(sync->poll());
    EXPECT_EQ(sync->pollCount(), polls);
}

// One broadcast and what it should cause beyond the closed shift sent after it. The defaults
// describe an ignored message: no shift, no menu, no poll.
struct MessageCase
{
    const char *name;
    QByteArray message;
    int shifts = 0;
    QList<std::optional<int>> menus = {};
    int polls = 0;
};

void PrintTo(const MessageCase &c, std::ostream *os)
{
    *os << c.name;
}

class SyncMessageTest : public SyncPushTest, public testing::WithParamInterface<MessageCase>
{
};

TEST_P(SyncMessageTest, EachStoreSettingsMessageReachesItsStream)
{
    const MessageCase &c = GetParam();
    startSubscribed();
    // Shifts are compared by difference and menus are emptied because the confirmation has already
    // announced both. For a menu message the count goes from 1 to 2, and 2 - 1 - 1 leaves the
    // expected 0.
    const int shiftsBefore = shifts;
    menus.clear();
    const int polls = sync->pollCount();
    deliver(c.message);
    // The closed shift sent behind it counts once.
    EXPECT_EQ(shifts - shiftsBefore - 1, c.shifts);
    EXPECT_EQ(menus, c.menus);
    EXPECT_EQ(sync->pollCount() - polls, c.polls);
    cycle();
}

// A version is accepted as text or as a number, while "4x2" announces nothing at all, not even a
// menu change without a version. A settings message starts a poll only if both the device type and
// the terminal id match: t-32 fails on the id, kiosk on the type.
INSTANTIATE_TEST_SUITE_P(Messages, SyncMessageTest,
    testing::Values(MessageCase { "ShiftOpened", R"({"body": {"type": "shift_opened"}})", 1 },
        MessageCase { "MenuVersionAsText", R"({"body": {"type": "menu_updated", "version": "42"}})",
            0, { 42 } },
        MessageCase { "MenuVersionAsNumber", R"({"body": {"type": "menu_updated", "version": 42}})",
            0, { 42 } },
        MessageCase {
            "MenuVersionNotANumber", R"({"body": {"type": "menu_updated", "version": "4x2"}})" },
        MessageCase { "SettingsForThisTerminal",
            R"({"body": {"type": "terminal_settings_sync", "device_type": "terminal",
                "terminal_id": "t-31"}})",
            0, {}, 1 },
        MessageCase { "SettingsForAnotherTerminal",
            R"({"body": {"type": "terminal_settings_sync", "device_type": "terminal",
                "terminal_id": "t-32"}})" },
        MessageCase { "SettingsForAnotherDevice",
            R"({"body": {"type": "terminal_settings_sync", "device_type": "kiosk",
                "terminal_id": "t-31"}})" },
        MessageCase { "BodyNotAnObject", R"({"body": "shift_opened"})" }),
    [](const testing::TestParamInfo<MessageCase> &info) { return std::string(info.param.name); });

// What the transport makes of each answer of the back office.
struct TransportCase
{
    const char *name;
    bool acknowledge; // POST an acknowledgement instead of asking for the pending request
    FakeResponse answer;
    QString outcome; // "none", "sync", "true", "false" or the refusal's code
    QString terminalId = kTerminalId;
};

void PrintTo(const TransportCase &c, std::ostream *os)
{
    *os << c.name;
}

class TransportTest : public SyncTest, public testing::WithParamInterface<TransportCase>
{
};

TEST_P(TransportTest, AnswersOfTheWrongFormAreRefusedWithTheirCode)
{
    // Both calls are reduced to one text so that a single column can hold a result or a refusal
    // code. An exception of another type is not caught here and fails the test.
    const TransportCase &c = GetParam();
    server.on(c.acknowledge ? "POST" : "GET", c.acknowledge ? kAckPath : kSyncPath, c.answer);
    HttpTerminalSettingsTransport transport(client, config);
    QString outcome;
    try {
        if (c.acknowledge) {
            outcome = awaitTask(transport.acknowledge(c.terminalId, {})) ? QStringLiteral("true")
                                                                         : QStringLiteral("false");
        } else {
            outcome = awaitTask(transport.pending(c.terminalId)) ? QStringLiteral("sync")
                                                                 : QStringLiteral("none");
        }
    } catch (const SettingsApplicationException &e) {
        outcome = e.code();
    }
    EXPECT_EQ(outcome, c.outcome);
}

// A null "sync" means nothing is pending, but a missing one is refused. Likewise a 409 is an
// ordinary "false", whereas {"accepted": false} is an invalid answer. The t-99 row gets an answer
// that would otherwise read as "none", so the mismatch must win over it.
INSTANTIATE_TEST_SUITE_P(Answers, TransportTest,
    testing::Values(TransportCase { "Pending", false,
                        FakeResponse::json(pendingAnswer("r-1", 1, "pending")), "sync" },
        TransportCase { "NothingPending", false, FakeResponse::json(R"({"sync": null})"), "none" },
        TransportCase {
            "WithoutSync", false, FakeResponse::json(R"({"data": {}})"), "invalid_sync_response" },
        TransportCase { "SyncNotAnObject", false, FakeResponse::json(R"({"sync": 5})"),
            "invalid_sync_response" },
        TransportCase {
            "NotJson", false, FakeResponse::text("<html>ok</html>"), "invalid_sync_response" },
        TransportCase { "Accepted", true, FakeResponse::json(R"({"accepted": true})"), "true" },
        TransportCase {
            "Conflict", true, FakeResponse::json(R"({"error": "superseded"})", 409), "false" },
        TransportCase { "NotAccepted", true, FakeResponse::json(R"({"accepted": false})"),
            "invalid_ack_response" },
        TransportCase {
            "AcceptedMissing", true, FakeResponse::json(R"({})"), "invalid_ack_response" },
        TransportCase { "AnotherTerminal", false, FakeResponse::json(R"({"sync": null})"),
            "terminal_mismatch", "t-99" }),
    [](const testing::TestParamInfo<TransportCase> &info) { return std::string(info.param.name); });

} // namespace
