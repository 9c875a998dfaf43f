/*
 * Checks the caller-ID channel against a fake back office over a real socket: connecting and
 * subscribing, reading call frames, reconnecting after a loss, and disposing. A test usually
 * starts from connected(), sends frames or drops the socket, and waits until the acknowledgements,
 * calls, log lines or armed timers show the effect. The five-second reconnect runs only when a
 * test fires it, and the time that repeats and silence are measured by moves only when a test
 * advances the clock. Much of the work is asynchronous, so a state is waited for before exact
 * counts are compared.
 */
#include "back_office_fixture.h"
#include "peripheral/caller_id_channel.h"
#include "server/api_path.h"
#include "server/dto/terminal_details.h"
#include "server/json/parsed_json.h"

#include "await.h"
#include "config_asset.h"
#include "fake_back_office.h"
#include "fake_push_channel.h"
#include "hand_timers.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "row_name.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace std::chrono_literals;
using testing_support::FakeBackOffice;
using testing_support::FakePushChannel;
using testing_support::waitUntil;

namespace {

// The same JSON text the subscribe frame carries, where it appears escaped as a string inside the
// outer JSON.
const QString kIdentifier = QStringLiteral(R"({"channel":"CallcentreWebhooksChannel"})");
// Space, `&`, `=`, `+` and `#` have a meaning of their own in a URL query, so a key sent without
// encoding would be split, altered or cut short.
const QString kCentreKey = QStringLiteral("cc key&x=1+#");

// The defaulted comparison lets a whole list of calls be checked at once, order included.
struct Call
{
    QString number;
    QString callId;
    bool operator==(const Call &) const = default;
};

// A channel against the fake back office's push endpoint, with its reconnect timer and the clock
// in the test's hands.
class CallerIdChannelTest : public caller_id_test::BackOfficeTest
{
protected:
    // Hides the base fixture's method of the same name to give the key a default, hence the
    // qualified call.
    void registerTerminal(const QString &apiKey = kCentreKey)
    {
        BackOfficeTest::registerTerminal(apiKey);
    }

    // Reads watchdogInterval when called, so a test that wants another value must set it first.
    // The callbacks write into the fixture, which outlives the channel because each test holds the
    // channel in a local variable.
    std::unique_ptr<CallerIdChannel> makeChannel()
    {
        CallerIdChannel::Options options;
        options.timers = timers;
        // Ten minutes is far longer than a test runs, so no ping of the client's own mixes with
        // the frames being counted.
        options.socket.pingInterval = 10min;
        options.socket.watchdogInterval = watchdogInterval;
        auto channel = std::make_unique<CallerIdChannel>(
            config,
            [this](QString id) -> QCoro::Task<void> {
                acks.append(id);
                co_return;
            },
            options);
        channel->setOnIncomingCall([this](const QString &number, const QString &callId) {
            calls.append(Call { number, callId });
        });
        return channel;
    }

    // Connected and subscribed, as the back office sees it.
    std::unique_ptr<CallerIdChannel> connected()
    {
        // The terminal must be registered before connect(): without an API key the channel opens
        // no socket.
        registerTerminal();
        auto channel = makeChannel();
        channel->connect();
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function; a
        // failure here is reported and the test goes on.
        EXPECT_TRUE(
            waitUntil([&] { return backOffice.cable().subscribedIdentifiers().size() == 1; }));
        return channel;
    }

    QStringList channelLines() const { return logs.linesWith(QStringLiteral("CallerIdChannel: ")); }

    testing_support::LogCapture logs;
    std::chrono::milliseconds watchdogInterval = 10min;
    QStringList acks;
    QList<Call> calls;
};

TEST_F(CallerIdChannelTest, OpensItsOwnSocketWithTheKeyAsTheOnlyQueryItemAndSubscribesOnce)
{
    auto channel = connected();
    EXPECT_EQ(backOffice.cable().socketQueries(),
        QStringList { QStringLiteral("x-api-key=") + ApiPath::encoded(kCentreKey) });
    EXPECT_EQ(backOffice.cable().clientFrameTexts(),
        QStringList { QStringLiteral(
            R"({"command":"subscribe","identifier":"{\"channel\":\"CallcentreWebhooksChannel\"}"})") });

    // A second connect() while connected must only leave a log line: the socket count and the
    // subscribe frames stay at one.
    channel->connect();
    ASSERT_TRUE(waitUntil(
        [&] { return !channelLines().filter(QStringLiteral("Already connected")).isEmpty(); }));
    EXPECT_EQ(accepted(), 1);
    EXPECT_EQ(backOffice.cable().clientFrameTexts().size(), 1);
    EXPECT_EQ(channelLines().filter(QStringLiteral("Already connected")).size(), 1);
    EXPECT_EQ(channelLines()
                  .filter(QStringLiteral("Attempting to connect to ws://127.0.0.1:%1/cable")
                              .arg(backOffice.port()))
                  .size(),
        1);
    // Looks through all captured lines, not just the channel's, for the key both as it is and as
    // encoded in the URL, since the address with its query could be logged too.
    for (const QString &line : logs.lines()) {
        EXPECT_FALSE(line.contains(kCentreKey) || line.contains(ApiPath::encoded(kCentreKey)))
            << line.toStdString();
    }
}

TEST_F(CallerIdChannelTest, WithoutAnApiKeyItLogsOnceAndOpensNothing)
{
    auto channel = makeChannel();
    channel->connect();
    ASSERT_TRUE(waitUntil([&] { return !channelLines().isEmpty(); }));
    EXPECT_EQ(accepted(), 0);
    // Comparing the whole list also shows that no connection attempt was logged. With no timer
    // armed either, a missing key does not start the reconnect cycle.
    EXPECT_EQ(channelLines(),
        QStringList { QStringLiteral(
            "CallerIdChannel: Cannot connect - terminal not registered or API key is empty") });
    EXPECT_TRUE(timers->armed().empty());
}

// One row: frames sent to the socket (a leading "bin:" sends the rest as a binary frame), with
// the clock moved before each by `stepMs`.
struct FrameCase
{
    const char *name;
    QStringList frames;
    // Message ids expected to be acknowledged, as text and in order, without the closing "last"
    // frame the test adds itself.
    QStringList acks;
    QList<Call> calls;
    // Number of "Error processing message" lines expected. It and stepMs come last with defaults,
    // so rows that need neither can leave them out.
    int errors = 0;
    int stepMs = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FrameCase; failures then show the row's name instead of raw bytes.
void PrintTo(const FrameCase &c, std::ostream *os)
{
    *os << c.name;
}

class CallerIdFrames : public CallerIdChannelTest, public ::testing::WithParamInterface<FrameCase>
{
};

// The message id 77 is what gets acknowledged, as "77", while the call takes its id "c-1" from the
// body.
const QString kCallA = QStringLiteral(
    R"({"identifier":"x","message":{"id":77,"body":{"number":"+44 7700 900123","call_id":"c-1"}}})");
// Neither acknowledged nor reported as a call; it serves as the frame that comes between two equal
// ones.
const QString kOther = QStringLiteral(R"({"type":"ping","message":1})");

TEST_P(CallerIdFrames, AreReadAcknowledgedAndFiltered)
{
    auto channel = connected();
    for (const QString &frame : GetParam().frames) {
        // Moves the clock before the first frame too, so only the gap between frames counts: with
        // 9,999 ms the frames fall at 9,999 and 19,998.
        clock.advance(std::chrono::milliseconds(GetParam().stepMs));
        if (frame.startsWith(QStringLiteral("bin:"))) {
            backOffice.cable().sendBinaryToAll(frame.mid(4).toUtf8());
        } else {
            backOffice.cable().sendToAll(frame);
        }
        // Each frame is read at its own time (most leave a line; the others are given a moment).
        const qsizetype before = channelLines().size();
        // The result is ignored on purpose: a frame that logs nothing lets the 200 ms run out, and
        // the loop goes on.
        waitUntil([&] { return channelLines().size() > before; }, 200ms);
    }
    // A last frame, acknowledged, shows every earlier one was read and the socket still open.
    backOffice.cable().sendToAll(QStringLiteral(R"({"message":{"id":"last"}})"));
    ASSERT_TRUE(waitUntil([&] { return acks.contains(QStringLiteral("last")); }));
    acks.removeAll(QStringLiteral("last"));
    EXPECT_EQ(acks, GetParam().acks);
    EXPECT_EQ(calls, GetParam().calls);
    EXPECT_EQ(channelLines().filter(QStringLiteral("Error processing message")).size(),
        GetParam().errors);
    // Holds for the error rows as well: a frame that can't be read is logged but costs neither the
    // connection nor a reconnect.
    EXPECT_TRUE(channel->isConnected());
    EXPECT_EQ(accepted(), 1);
}

// Rows with a "message" are acknowledged by its id even when they yield no call; the
// "user_inbound" form has no such id and is never acknowledged. An integer number is accepted in
// the first form (447700900123 becomes "447700900123"), but a numeric caller_id in the second is
// an error. A repeat 9,999 ms after the same frame is dropped whole, acknowledgement included,
// while one at 10,000 ms or after a different frame counts again. The binary frame is an error
// although it holds valid JSON.
INSTANTIATE_TEST_SUITE_P(Table, CallerIdFrames,
    ::testing::Values(
        FrameCase { "form_a_call", { kCallA }, { "77" }, { { "+44 7700 900123", "c-1" } } },
        FrameCase { "form_a_without_body_is_only_acknowledged", { R"({"message":{"id":"n-5"}})" },
            { "n-5" }, {} },
        FrameCase { "body_without_number_is_acknowledged_and_skipped",
            { R"({"message":{"id":6,"body":{"call_id":"c-6"}}})" }, { "6" }, {} },
        FrameCase { "integer_number_as_decimal_text",
            { R"({"message":{"id":7,"body":{"number":447700900123,"uuid":"u-7"}}})" }, { "7" },
            { { "447700900123", "u-7" } } },
        FrameCase { "body_without_ids_takes_the_message_id",
            { R"({"message":{"id":8,"body":{"number":"0123456"}}})" }, { "8" },
            { { "0123456", "8" } } },
        FrameCase { "form_b_call",
            { R"({"type":"user_inbound","caller_id":"07700900123","id":"u-9"})" }, {},
            { { "07700900123", "u-9" } } },
        FrameCase { "form_b_numeric_caller_id_is_an_error",
            { R"({"type":"user_inbound","caller_id":7700900123,"id":"u-9"})" }, {}, {}, 1 },
        FrameCase { "both_forms_read_as_form_a",
            { R"({"message":{"id":10,"body":{"number":"111222","id":"a"}},"type":"user_inbound","caller_id":"999888","id":"b"})" },
            { "10" }, { { "111222", "a" } } },
        FrameCase { "repeat_within_ten_seconds_once", { kCallA, kCallA }, { "77" },
            { { "+44 7700 900123", "c-1" } }, 0, 9'999 },
        FrameCase { "repeat_after_ten_whole_seconds_twice", { kCallA, kCallA }, { "77", "77" },
            { { "+44 7700 900123", "c-1" }, { "+44 7700 900123", "c-1" } }, 0, 10'000 },
        FrameCase { "repeat_with_a_frame_between_twice", { kCallA, kOther, kCallA }, { "77", "77" },
            { { "+44 7700 900123", "c-1" }, { "+44 7700 900123", "c-1" } } },
        FrameCase { "not_json_an_array_and_a_binary_frame",
            { "not json", "[1,2]", "bin:{\"message\":{\"id\":1}}" }, {}, {}, 3 },
        FrameCase { "confirmations_and_pings_are_ignored",
            { R"({"type":"welcome"})", kOther,
                R"({"identifier":"x","type":"confirm_subscription"})" },
            {}, {} }),
    testing_support::rowName);

// Covers the id made up for a call that brings none: the number, a dash and a part that depends on
// the message.
TEST(CallerIdCallIds, GeneratedIdsAreStableAndNameTheNumber)
{
    const ParsedJson body = ParsedJson::parse(QByteArray(R"({"number":"0770"})"));
    const ParsedJson message = ParsedJson::parse(QByteArray(R"({"body":{"number":"0770"}})"));
    const ParsedJson other = ParsedJson::parse(QByteArray(R"({"body":{"number":"0771"}})"));
    const QString id = CallerIdChannel::generateCallId(body.root(), message.root());
    EXPECT_TRUE(id.startsWith(QStringLiteral("0770-"))) << id.toStdString();
    EXPECT_EQ(CallerIdChannel::generateCallId(body.root(), message.root()), id);
    // The body is the same and only the message differs, so the part after "0770-" has to follow
    // the message.
    EXPECT_NE(CallerIdChannel::generateCallId(body.root(), other.root()), id);

    const ParsedJson formB
        = ParsedJson::parse(QByteArray(R"({"type":"user_inbound","caller_id":"0770"})"));
    // The second form carries its number as caller_id, not number, so the generated id starts with
    // "unknown-" and not "0770-".
    EXPECT_TRUE(CallerIdChannel::generateCallId(formB.root(), JsonValue())
                    .startsWith(QStringLiteral("unknown-")));
    const ParsedJson emptyId = ParsedJson::parse(QByteArray(R"({"id":"","call_id":"x"})"));
    // The call_id "x" does not step in for the empty id; an id is generated instead.
    EXPECT_TRUE(CallerIdChannel::generateCallId(emptyId.root(), JsonValue())
                    .startsWith(QStringLiteral("unknown-")))
        << "a present but empty id is not passed over";
}

struct DropCase
{
    const char *name;
    FakePushChannel::Drop how;
};

void PrintTo(const DropCase &c, std::ostream *os)
{
    *os << c.name;
}

class CallerIdDrops : public CallerIdChannelTest, public ::testing::WithParamInterface<DropCase>
{
};

// Walks one whole cycle after a lost socket: a single five-second timer is armed, firing it opens
// a second socket, and the channel subscribes anew.
TEST_P(CallerIdDrops, ReconnectOnceAfterFiveSeconds)
{
    auto channel = connected();
    backOffice.cable().dropAll(GetParam().how);
    ASSERT_TRUE(waitUntil([&] { return !channel->isConnected() && timers->isArmed(5s); }));
    // Exactly one entry, so the loss of a socket does not arm the reconnect twice.
    EXPECT_EQ(timers->armed(), std::vector<std::chrono::milliseconds> { 5s });

    ASSERT_TRUE(timers->fire(5s));
    EXPECT_EQ(
        channelLines().filter(QStringLiteral("Attempting reconnection after 5 seconds")).size(), 1);
    // Two accepted and one open means the old socket is gone and the new one has taken its place.
    ASSERT_TRUE(
        waitUntil([&] { return backOffice.cable().openSocketCount() == 1 && accepted() == 2; }));
    // The second frame is the new subscription; calls could not reach the channel by its
    // identifier without it.
    ASSERT_TRUE(waitUntil([&] { return backOffice.cable().clientFrameTexts().size() == 2; }));
    EXPECT_TRUE(channel->isConnected());
    EXPECT_TRUE(timers->armed().empty());

    // Calls arrive on the new socket.
    backOffice.cable().broadcast(kIdentifier, R"({"id":3,"body":{"number":"07700900123"}})");
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Table, CallerIdDrops,
    ::testing::Values(DropCase { "server_close", FakePushChannel::Drop::Close },
        DropCase { "connection_abort", FakePushChannel::Drop::Abort }),
    testing_support::rowName);

// A call notification is a few hundred bytes: a frame of megabytes closes the socket as it arrives
// (the channel opens another and goes on), and no line logs more than an excerpt of what came.
TEST_F(CallerIdChannelTest, AnOversizedFrameClosesTheSocketAndTheChannelGoesOn)
{
    auto channel = connected();
    // Sizes the frame by the length of its number; the id tells in the acknowledgements which
    // frame was read.
    const auto frameOf = [](qsizetype digits, const char *id) {
        return QStringLiteral(R"({"message":{"id":"%1","body":{"number":"%2"}}})")
            .arg(QLatin1String(id), QStringLiteral("9").repeated(digits));
    };
    // Long, but under the cap: read, and logged as an excerpt.
    backOffice.cable().sendToAll(frameOf(30 * 1024, "long"));
    ASSERT_TRUE(waitUntil([&] { return acks.contains(QStringLiteral("long")); }));
    // The frame holds over 30,000 digits, so a line under 1,000 characters can't contain it whole.
    for (const QString &line : channelLines()) {
        EXPECT_LT(line.size(), 1000) << line.left(200).toStdString();
    }

    backOffice.cable().sendToAll(frameOf(2 * 1024 * 1024, "big"));
    // Allows 10 s because megabytes must travel first. The armed timer is the sign that the socket
    // closed, and the missing acknowledgement shows that the frame was not handled.
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(5s); }, 10s));
    EXPECT_FALSE(acks.contains(QStringLiteral("big")));
    ASSERT_TRUE(timers->fire(5s));
    ASSERT_TRUE(waitUntil([&] { return accepted() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return backOffice.cable().subscribedIdentifiers().size() >= 1; }));
    // Removes what the long frame left in the list, so the single call waited for below is the one
    // from the new socket.
    calls.clear();
    backOffice.cable().sendToAll(kCallA);
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
}

TEST_F(CallerIdChannelTest, ARefusedUpgradeKeepsTheCycleGoing)
{
    // The fake accepts only the key "another", so the terminal's own key is turned away during the
    // handshake.
    backOffice.cable().requireQueryItem(QStringLiteral("x-api-key"), QStringLiteral("another"));
    registerTerminal();
    auto channel = makeChannel();
    channel->connect();
    ASSERT_TRUE(waitUntil([&] { return backOffice.cable().rejectedSocketCount() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(5s); }));
    EXPECT_EQ(timers->armed().size(), 1u);
    ASSERT_TRUE(timers->fire(5s));
    // A second refusal that arms the timer again shows that the cycle repeats and does not end
    // after one retry.
    ASSERT_TRUE(waitUntil([&] { return backOffice.cable().rejectedSocketCount() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(5s); }));
    EXPECT_EQ(accepted(), 0);
}

TEST_F(CallerIdChannelTest, DisposeWhilePendingStopsTheCycleAndSaysNothingMore)
{
    auto channel = connected();
    backOffice.cable().dropAll();
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(5s); }));
    // Disposed between the drop and the reconnect, when only the timer could bring the channel
    // back. A false result from fire() shows that no such timer is left.
    channel->dispose();
    const QStringList before = channelLines();
    EXPECT_FALSE(timers->fire(5s)) << "the pending reconnect was dropped";
    // Lets queued events run, so a late log line or connection would show before the comparison.
    testing_support::spin();
    EXPECT_EQ(channelLines(), before);
    EXPECT_EQ(accepted(), 1);

    // A live socket disposed: closed at once, no reconnect, no lines from its end.
    channel->connect();
    // The same channel object can be connected again after dispose().
    ASSERT_TRUE(waitUntil([&] { return backOffice.cable().openSocketCount() == 1; }));
    const QStringList live = channelLines();
    channel->dispose();
    // Waits for the server to see the close, then spins once more: the end of a disposed socket
    // must neither log nor arm a timer, unlike a dropped one.
    ASSERT_TRUE(waitUntil([&] { return backOffice.cable().openSocketCount() == 0; }));
    testing_support::spin();
    EXPECT_EQ(channelLines(), live);
    EXPECT_TRUE(timers->armed().empty());
}

TEST_F(CallerIdChannelTest, ASilentSocketIsDroppedAfterTwentySecondsAndReopened)
{
    // Must come before connected(), which hands the interval to the channel. At 10 ms the real
    // timer looks often, while the silence itself is measured on the hand-moved clock.
    watchdogInterval = 10ms;
    auto channel = connected();
    // The silence is counted from the last frame read: an acknowledged frame shows that the
    // subscription's confirmation before it has been read too.
    backOffice.cable().sendToAll(QStringLiteral(R"({"message":{"id":"heard"}})"));
    ASSERT_TRUE(waitUntil([&] { return acks.contains(QStringLiteral("heard")); }));
    clock.advance(20s);
    // The watchdog is the socket's own periodic timer. Qt fires timers in the order they fall
    // due, so one of its periods, started now, ends after its next look at the clock.
    testing_support::spin(watchdogInterval);
    EXPECT_TRUE(channel->isConnected()) << "20 s of silence is still within the limit";
    // The limit is exclusive: 20,000 ms of silence keeps the socket, 20,001 ms drops it and starts
    // the usual five-second reconnect.
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(5s); }));
    EXPECT_FALSE(channel->isConnected());
    ASSERT_TRUE(timers->fire(5s));
    ASSERT_TRUE(
        waitUntil([&] { return accepted() == 2 && backOffice.cable().openSocketCount() == 1; }));
}

} // namespace
