/*
 * Drives the socket service against a fake back office and checks what a listener sees from
 * opening to close. Tests set up the key, the timer options and the fake's demands first, then
 * call makeService(), subscribe, and attach a Recorded through record(). Waiting for confirmed()
 * gives each test a known starting point, a live socket with its channel accepted, before it
 * provokes a drop, a bad frame or a silence. What the client does at once is checked directly,
 * while what must cross the socket is waited for.
 */
#include "server/json/json_write.h"
#include "server/web_socket_service.h"

#include "await.h"
#include "fake_back_office.h"
#include "fake_push_channel.h"
#include "manual_clock.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::FakeBackOffice;
using testing_support::FakePushChannel;
using testing_support::waitUntil;

namespace {

// The identifier is itself JSON text and travels as a string inside the command, not as a nested
// object, so it is compared character by character.
const char *const kOrdersIdentifier = R"({"channel":"OrdersChannel"})";
const char *const kSettingsIdentifier = R"({"channel":"StoreSettingsChannel"})";

Json subscribeCommand(const char *identifier)
{
    Json command = Json::object();
    command["command"] = "subscribe";
    command["identifier"] = identifier;
    return command;
}

// Everything one listener saw on a stream.
struct Recorded
{
    QStringList frames; // compact JSON of each object
    QStringList errors;
    int ends = 0;
};

// The fixture owns the fake, the options and the key. Tests change the options before
// makeService(), which hands them to the service; the key is reached through a callback that
// points back at the fixture, so a service must not outlive it.
class PushChannelTest : public ::testing::Test
{
protected:
    PushChannelTest()
    {
        // Ten minutes is far longer than a test runs, so neither pings nor the watchdog interfere
        // unless a test shortens these intervals.
        options.pingInterval = 10min;
        options.watchdogInterval = 10min;
        options.silenceLimit = 10min;
        // Keeps the fake from sending pings of its own, which would add frames to the records and
        // break the silence the watchdog test needs.
        backOffice.cable().setPingInterval(0ms);
    }

    std::unique_ptr<WebSocketService> makeService()
    {
        QUrl base = backOffice.baseUrl();
        base.setScheme(QStringLiteral("ws"));
        return std::make_unique<WebSocketService>(
            base.toString(), [this] { return apiKey; }, options);
    }

    // The caller must keep the returned subscription, as listening stops when it is destroyed. The
    // callback writes to `into` by reference, so the Recorded has to be declared before the
    // subscription and so die after it.
    PushStream::Subscription record(const std::shared_ptr<PushStream> &stream, Recorded &into)
    {
        return stream->listen([&into](const PushEvent &event) {
            switch (event.kind) {
            case PushEvent::Kind::frame:
                // Frames are kept as text so that tests can search them for a word or compare them
                // whole.
                into.frames.append(QString::fromUtf8(dumpJson(toOrderedJson(event.object()))));
                break;
            case PushEvent::Kind::error:
                into.errors.append(event.error);
                break;
            case PushEvent::Kind::end:
                ++into.ends;
                break;
            }
        });
    }

    // Counts the confirmations since listening began, not since the last call: after a second
    // channel is subscribed the count to wait for is 2.
    bool confirmed(const Recorded &recorded, int count)
    {
        return waitUntil([&] {
            return recorded.frames.filter(QStringLiteral("confirm_subscription")).size() >= count;
        });
    }

    // A failed call must open nothing: a working service opened after it and seen connected
    // finds the back office has accepted its socket only. (A socket the failed call had asked
    // for would have been accepted before.)
    void expectOnlyALaterWorkingSocketOpens()
    {
        auto working = makeService();
        const auto stream = working->subscribeToWS(subscribeCommand(kOrdersIdentifier));
        Recorded seen;
        auto subscription = record(stream, seen);
        // A failed ASSERT returns from this helper only, so the calling test goes on; both call it
        // as their last step.
        ASSERT_TRUE(confirmed(seen, 1));
        EXPECT_EQ(backOffice.cable().acceptedSocketCount(), 1);
    }

    FakeBackOffice backOffice;
    WebSocketOptions options;
    // The characters &, = and + have a meaning in a query string. Put in unencoded, this key would
    // be read as "key" followed by a separate item "with", and the fake would refuse the socket.
    QString apiKey = QStringLiteral("key&with=odd+chars");
};

} // namespace

TEST_F(PushChannelTest, OpensWithEncodedKeyAndSubscribesOncePerIdentifier)
{
    // Set before the service connects, because the fake checks these items while it accepts the
    // socket.
    backOffice.cable().requireQueryItem(QStringLiteral("x-api-key"), apiKey);
    backOffice.cable().requireQueryItem(QStringLiteral("x-client"), QStringLiteral("pos"));
    auto service = makeService();
    const auto stream = service->subscribeToWS(subscribeCommand(kOrdersIdentifier));
    Recorded seen;
    auto subscription = record(stream, seen);
    ASSERT_TRUE(confirmed(seen, 1));

    // A known identifier returns the same stream and sends nothing. A new one shares the stream
    // too but does send its command, so three calls give two subscribe frames on one socket.
    EXPECT_EQ(service->subscribeToWS(subscribeCommand(kOrdersIdentifier)), stream);
    const auto second = service->subscribeToWS(subscribeCommand(kSettingsIdentifier));
    EXPECT_EQ(second, stream);
    ASSERT_TRUE(confirmed(seen, 2));

    EXPECT_EQ(backOffice.cable().acceptedSocketCount(), 1);
    EXPECT_EQ(backOffice.cable().rejectedSocketCount(), 0);
    EXPECT_EQ(backOffice.cable().clientFrameTexts().filter(QStringLiteral("subscribe")).size(), 2);

    // Both channels' messages arrive on the one stream.
    backOffice.cable().broadcast(QString::fromLatin1(kOrdersIdentifier), R"({"id":1})");
    backOffice.cable().broadcast(QString::fromLatin1(kSettingsIdentifier), R"({"id":2})");
    // The payloads do not contain the word "message"; it comes from the envelope the channel puts
    // around them.
    ASSERT_TRUE(
        waitUntil([&] { return seen.frames.filter(QStringLiteral("message")).size() == 2; }));
}

TEST_F(PushChannelTest, DropsFramesThatAreNotObjects)
{
    auto service = makeService();
    const auto stream = service->subscribeToWS(subscribeCommand(kOrdersIdentifier));
    Recorded seen;
    auto subscription = record(stream, seen);
    ASSERT_TRUE(confirmed(seen, 1));
    // Marks where the confirmations end, so that only later frames are compared below.
    const int before = seen.frames.size();
    backOffice.cable().sendToAll(QStringLiteral("[1,2]"));
    backOffice.cable().sendToAll(QStringLiteral("plain text"));
    // A valid frame sent last works as a marker: frames arrive in order, so once it is seen the
    // two before it have been handled, and their absence is proved without a fixed delay.
    backOffice.cable().sendToAll(QStringLiteral(R"({"type":"after"})"));
    ASSERT_TRUE(waitUntil([&] { return seen.frames.size() > before; }));
    EXPECT_EQ(seen.frames.mid(before), QStringList { QStringLiteral(R"({"type":"after"})") });
    EXPECT_TRUE(service->isConnected());
}

TEST_F(PushChannelTest, ServerCloseEndsTheStreamAndResubscribingOpensANewSocket)
{
    auto service = makeService();
    const auto stream = service->subscribeToWS(subscribeCommand(kOrdersIdentifier));
    Recorded seen;
    auto subscription = record(stream, seen);
    ASSERT_TRUE(confirmed(seen, 1));

    backOffice.cable().dropAll(FakePushChannel::Drop::Close);
    ASSERT_TRUE(waitUntil([&] { return seen.ends == 1; }));
    EXPECT_TRUE(stream->isClosed());
    EXPECT_FALSE(service->isConnected());

    const auto again = service->subscribeToWS(subscribeCommand(kOrdersIdentifier));
    // The old stream is still held here, so a new one cannot reuse its address and the pointers
    // can be compared.
    EXPECT_NE(again, stream);
    Recorded seenAgain;
    auto subscriptionAgain = record(again, seenAgain);
    ASSERT_TRUE(confirmed(seenAgain, 1));
    // The accepted count includes sockets that have since closed, whereas the subscribed
    // identifiers hold only the new socket's channel.
    EXPECT_EQ(backOffice.cable().acceptedSocketCount(), 2);
    EXPECT_EQ(backOffice.cable().subscribedIdentifiers(),
        QStringList { QString::fromLatin1(kOrdersIdentifier) });
}

TEST_F(PushChannelTest, RefusedKeyGivesAnErrorWithoutTheKeyThenTheEnd)
{
    // Differs from the fixture's key, so the fake refuses the connection.
    backOffice.cable().requireQueryItem(QStringLiteral("x-api-key"), QStringLiteral("other"));
    auto service = makeService();
    const auto stream = service->subscribeToWS(subscribeCommand(kOrdersIdentifier));
    Recorded seen;
    auto subscription = record(stream, seen);
    // The error comes before the end, so once the end is seen the error list is complete.
    ASSERT_TRUE(waitUntil([&] { return seen.ends == 1; }));
    EXPECT_EQ(backOffice.cable().rejectedSocketCount(), 1);
    ASSERT_EQ(seen.errors.size(), 1);
    for (const QString &error : seen.errors) {
        // Looks for a plain part of the key. Encoding changes &, = and + but leaves letters alone,
        // so "odd" would show up in the raw and in the encoded form, while a search for the whole
        // key would miss the second.
        EXPECT_FALSE(error.contains(QStringLiteral("odd"))) << error.toStdString();
    }
}

TEST_F(PushChannelTest, PingsOnItsIntervalAndWatchdogDropsASilentSocket)
{
    // The silence is measured on the process clock, which the test moves by hand; the timers
    // that ping and look for silence tick quickly.
    testing_support::ManualClock clock;
    options.pingInterval = 50ms;
    options.watchdogInterval = 20ms;
    // Silence equal to the limit is still allowed: the clock moves 20 s and the socket stays, then
    // 1 s more, and at 21 s it goes.
    options.silenceLimit = 20s;
    auto service = makeService();
    const auto stream = service->subscribeToWS(subscribeCommand(kOrdersIdentifier));
    Recorded seen;
    auto subscription = record(stream, seen);
    ASSERT_TRUE(confirmed(seen, 1));
    ASSERT_TRUE(waitUntil([&] {
        return backOffice.cable().clientFrameTexts().filter(QStringLiteral("ping")).size() >= 2;
    }));
    EXPECT_TRUE(
        backOffice.cable().clientFrameTexts().contains(QStringLiteral(R"({"command":"ping"})")));
    // The fake sends nothing more, but the silence is not yet over the limit: the watchdog has
    // looked several times and kept the socket.
    clock.advance(20s);
    ASSERT_TRUE(waitUntil([&] {
        return backOffice.cable().clientFrameTexts().filter(QStringLiteral("ping")).size() >= 4;
    }));
    EXPECT_EQ(seen.ends, 0);
    EXPECT_TRUE(service->isConnected());
    // Past the limit the socket is dropped at the watchdog's next look.
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return seen.ends == 1; }));
    EXPECT_FALSE(service->isConnected());
    // The client lets go of its side first and the fake learns of it over the network, so only
    // this check has to wait.
    EXPECT_TRUE(waitUntil([&] { return backOffice.cable().openSocketCount() == 0; }));
}

TEST_F(PushChannelTest, DisposeEndsTheStream)
{
    auto service = makeService();
    const auto stream = service->subscribeToWS(subscribeCommand(kOrdersIdentifier));
    Recorded seen;
    auto subscription = record(stream, seen);
    ASSERT_TRUE(confirmed(seen, 1));
    service->dispose();
    // dispose() delivers the end before it returns, so no wait is needed.
    EXPECT_EQ(seen.ends, 1);
    EXPECT_TRUE(stream->isClosed());
    EXPECT_TRUE(waitUntil([&] { return backOffice.cable().openSocketCount() == 0; }));
}

TEST_F(PushChannelTest, NoKeyOrNoAddressFailsWithoutOpening)
{
    apiKey.clear();
    auto service = makeService();
    try {
        service->subscribeToWS(subscribeCommand(kOrdersIdentifier));
        // FAIL leaves the test at once. The exception is expected from the call itself, not as an
        // error event on a stream.
        FAIL() << "subscribed without a key";
    } catch (const WebSocketException &error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("Cannot establish WebSocket connection: Terminal not registered"));
    }
    // With a key present, the next failure can only come from the empty address. The working
    // service opened at the end needs this key as well.
    apiKey = QStringLiteral("k");
    WebSocketService noAddress(
        QString(), [this] { return apiKey; }, options);
    try {
        noAddress.subscribeToWS(subscribeCommand(kOrdersIdentifier));
        FAIL() << "subscribed without an address";
    } catch (const WebSocketException &error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("Cannot establish WebSocket connection: Invalid WSS URL"));
    }
    expectOnlyALaterWorkingSocketOpens();
}

// An address that does not parse fails the call with the parser's reason, the one the console
// shows too, and neither carries the key that the address holds.
TEST_F(PushChannelTest, AnAddressThatDoesNotParseFailsWithItsReasonWithoutTheKey)
{
    apiKey = QStringLiteral("secretkey42");
    WebSocketService badAddress(
        QStringLiteral("ws://bad host/"), [this] { return apiKey; }, options);
    testing::internal::CaptureStdout();
    QString failure;
    try {
        badAddress.subscribeToWS(subscribeCommand(kOrdersIdentifier));
        // ADD_FAILURE lets the test run on, unlike FAIL, so that the captured output is always
        // collected and stdout is given back.
        ADD_FAILURE() << "subscribed with an address that does not parse";
    } catch (const WebSocketException &error) {
        failure = error.message();
    }
    const QString console = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_FALSE(failure.isEmpty());
    // This is the text for an empty address; a different one shows that the parser's own reason
    // came through.
    EXPECT_NE(failure.toStdString(), "Cannot establish WebSocket connection: Invalid WSS URL");
    EXPECT_FALSE(failure.contains(apiKey)) << failure.toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral("WebSocket connection failed: ") + failure))
        << console.toStdString();
    EXPECT_FALSE(console.contains(apiKey)) << console.toStdString();
    EXPECT_FALSE(badAddress.isConnected());
    expectOnlyALaterWorkingSocketOpens();
}

TEST(WebSocketServiceIdentifier, OnlySubscribeCommandsHaveOne)
{
    EXPECT_EQ(WebSocketService::identifierOf(subscribeCommand(kOrdersIdentifier)),
        QString::fromLatin1(kOrdersIdentifier));
    Json other = subscribeCommand(kOrdersIdentifier);
    // The identifier is still there, so it is the command alone that rules this one out.
    other["command"] = "message";
    EXPECT_FALSE(WebSocketService::identifierOf(other));
    Json nullIdentifier = subscribeCommand(kOrdersIdentifier);
    // A null identifier counts as none and is not turned into text.
    nullIdentifier["identifier"] = nullptr;
    EXPECT_FALSE(WebSocketService::identifierOf(nullIdentifier));
}

TEST_F(PushChannelTest, SocketOutlivesItsLastListenerAndKeepsPinging)
{
    options.pingInterval = 30ms;
    auto service = makeService();
    const auto stream = service->subscribeToWS(subscribeCommand(kOrdersIdentifier));
    {
        // The inner scope ends the listening. Destruction runs in reverse, so the subscription
        // goes before the record it writes to, and the capture started just before the brace picks
        // up the line printed on cancelling.
        Recorded seen;
        auto subscription = record(stream, seen);
        ASSERT_TRUE(confirmed(seen, 1));
        testing::internal::CaptureStdout();
    }
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("WebSocket: Listener cancelled, but keeping connection alive"),
        std::string::npos)
        << console;
    EXPECT_EQ(stream->listenerCount(), 0u);
    // Forgets the pings sent while there was a listener, so the two counted next were sent after
    // it left.
    backOffice.cable().clearRecords();
    ASSERT_TRUE(waitUntil([&] {
        return backOffice.cable().clientFrameTexts().filter(QStringLiteral("ping")).size() >= 2;
    }));
    EXPECT_EQ(backOffice.cable().openSocketCount(), 1);
    EXPECT_TRUE(service->isConnected());
}
