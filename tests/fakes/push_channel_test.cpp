/*
 * Exercises the fake's WebSocket channel, which speaks a protocol of subscribe, confirm, message,
 * ping and disconnect frames on the same port as its HTTP side. A small Client keeps the frames it
 * receives, and the tests search that list with waitFor while the fake's cable() object sends
 * frames, drops sockets and reports what it saw. Settings such as the required key or the ping
 * interval are made before a client connects.
 */
#include "await.h"
#include "fake_back_office.h"
#include "fake_push_channel.h"

#include <QWebSocket>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using testing_support::FakeBackOffice;
using testing_support::FakePushChannel;
using testing_support::waitUntil;
// Frames as a client reads them: key order does not matter.
using FrameJson = nlohmann::json;

namespace {

// An identifier is itself JSON text, but it travels as a string inside the frame and is compared
// as text, so both sides must keep exactly this spelling.
const QString kOrders = QStringLiteral(R"({"channel":"OrdersChannel"})");
const QString kSettings = QStringLiteral(R"({"channel":"StoreSettingsChannel"})");

// A WebSocket client that keeps every frame it receives.
class Client
{
public:
    Client()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
            [this](const QString &text) { frames.append(text); });
    }
    // Waits for either outcome, so that a refused upgrade returns false as soon as the socket is
    // unconnected and does not use up the whole wait.
    bool open(const QUrl &url)
    {
        socket.open(url);
        waitUntil([this] {
            return socket.state() == QAbstractSocket::ConnectedState
                || socket.state() == QAbstractSocket::UnconnectedState;
        });
        return socket.state() == QAbstractSocket::ConnectedState;
    }
    void subscribe(const QString &identifier)
    {
        // The nested pairs build a JSON object. The identifier goes in as a string, so dump()
        // escapes its inner quotes and the server gets the original text back after parsing.
        const FrameJson command
            = { { "command", "subscribe" }, { "identifier", identifier.toStdString() } };
        socket.sendTextMessage(QString::fromStdString(command.dump()));
    }
    // Waits for a frame satisfying the predicate and returns it parsed; null when none came.
    FrameJson waitFor(
        const std::function<bool(const FrameJson &)> &wanted, std::chrono::milliseconds t = 3s)
    {
        FrameJson found;
        waitUntil(
            [&] {
                // Searches from the oldest frame on each check and removes nothing, so a frame
                // that came before the call is found too. Calling again with the same condition
                // returns the same first match, not the next one.
                for (const QString &text : frames) {
                    // Parses without exceptions: text that is not JSON becomes a discarded value
                    // and is skipped.
                    const FrameJson frame = FrameJson::parse(text.toStdString(), nullptr, false);
                    if (!frame.is_discarded() && wanted(frame)) {
                        found = frame;
                        return true;
                    }
                }
                return false;
            },
            t);
        return found;
    }
    FrameJson waitForType(const std::string &type)
    {
        // A frame without a type counts as having an empty one. The value() call needs an object
        // and throws on other JSON such as an array, so this is for connections that carry only
        // object frames.
        return waitFor([&](const FrameJson &f) { return f.value("type", "") == type; });
    }

    QWebSocket socket;
    QStringList frames;
};

// Replaces the whole query and keeps the host, port and path the fake gave out.
QUrl cableUrl(const FakeBackOffice &fake, const QString &query)
{
    QUrl url = fake.webSocketUrl();
    url.setQuery(query);
    return url;
}

TEST(PushChannelTest, WelcomesConfirmsSubscriptionsAndBroadcastsToSubscribersOnly)
{
    FakeBackOffice fake;
    EXPECT_EQ(fake.webSocketUrl().port(), fake.baseUrl().port());
    Client orders;
    Client settings;
    ASSERT_TRUE(orders.open(cableUrl(fake, "x-api-key=k1&x-client=pos")));
    ASSERT_TRUE(settings.open(cableUrl(fake, "x-api-key=k1&x-client=pos")));
    EXPECT_FALSE(orders.waitForType("welcome").is_null());

    orders.subscribe(kOrders);
    settings.subscribe(kSettings);
    const FrameJson confirm = orders.waitForType("confirm_subscription");
    ASSERT_FALSE(confirm.is_null());
    EXPECT_EQ(confirm["identifier"], kOrders.toStdString());
    ASSERT_FALSE(settings.waitForType("confirm_subscription").is_null());
    EXPECT_EQ(fake.cable().subscribedIdentifiers(), (QStringList { kOrders, kSettings }));

    // The result is the number of sockets reached: two are open, but one has subscribed to this
    // identifier.
    EXPECT_EQ(fake.cable().broadcast(kOrders, R"({"type":"new_order","id":"51"})"), 1);
    const FrameJson message
        = orders.waitFor([](const FrameJson &f) { return f.contains("message"); });
    ASSERT_FALSE(message.is_null());
    EXPECT_EQ(message["identifier"], kOrders.toStdString());
    EXPECT_EQ(message["message"]["id"], "51");
    // The next message the settings client gets is one of its own channel: the orders one
    // never reached it.
    EXPECT_EQ(fake.cable().broadcast(kSettings, R"({"type":"settings_changed"})"), 1);
    const FrameJson next
        = settings.waitFor([](const FrameJson &f) { return f.contains("message"); });
    ASSERT_FALSE(next.is_null());
    EXPECT_EQ(next["identifier"], kSettings.toStdString());

    const auto frames = fake.cable().clientFrames();
    // The two subscribe commands, one from each client; the unsubscribe further down has not been
    // sent yet.
    ASSERT_EQ(frames.size(), 2);
    EXPECT_NE(frames[0].socket, frames[1].socket);
    EXPECT_EQ(FrameJson::parse(fake.cable().clientFrameTexts()[0].toStdString())["identifier"],
        kOrders.toStdString());
    EXPECT_EQ(fake.cable().socketQueries(),
        (QStringList { "x-api-key=k1&x-client=pos", "x-api-key=k1&x-client=pos" }));
    // A payload that is not valid JSON is an error in the test using the fake, so it must be
    // reported to the caller and not sent.
    EXPECT_THROW(fake.cable().broadcast(kOrders, "not json"), std::invalid_argument);

    const FrameJson unsubscribe
        = { { "command", "unsubscribe" }, { "identifier", kOrders.toStdString() } };
    orders.socket.sendTextMessage(QString::fromStdString(unsubscribe.dump()));
    // No frame to the client is awaited for the unsubscribe, so the test watches the server's own
    // list before it checks that a broadcast reaches nobody.
    ASSERT_TRUE(waitUntil(
        [&] { return fake.cable().subscribedIdentifiers() == QStringList { kSettings }; }));
    EXPECT_EQ(fake.cable().broadcast(kOrders, "{}"), 0);
}

TEST(PushChannelTest, RefusesSocketsWithoutTheRequiredKey)
{
    FakeBackOffice fake;
    // The value contains a space, which the accepted client below sends as %20, so the comparison
    // has to use the decoded query.
    fake.cable().requireQueryItem("x-api-key", "secret key");
    // One query lacks the key and the other carries a wrong one; both must count as rejected.
    for (const QString &query :
        { QString("x-client=pos"), QString("x-api-key=wrong&x-client=pos") }) {
        Client refused;
        EXPECT_FALSE(refused.open(cableUrl(fake, query))) << query.toStdString();
    }
    EXPECT_EQ(fake.cable().rejectedSocketCount(), 2);
    EXPECT_EQ(fake.cable().openSocketCount(), 0);

    Client accepted;
    EXPECT_TRUE(accepted.open(cableUrl(fake, "x-api-key=secret%20key&x-client=pos")));
    EXPECT_EQ(fake.cable().acceptedSocketCount(), 1);
    EXPECT_EQ(fake.requestCount(), 0) << "upgrades are not HTTP requests of the route table";
}

TEST(PushChannelTest, PingsOnItsInterval)
{
    FakeBackOffice fake;
    fake.cable().setPingInterval(20ms);
    Client client;
    ASSERT_TRUE(client.open(fake.webSocketUrl()));
    const FrameJson ping = client.waitForType("ping");
    ASSERT_FALSE(ping.is_null());
    // The ping carries whole seconds since the epoch, and 5 s of difference are allowed for a slow
    // run.
    ASSERT_TRUE(ping["message"].is_number_integer());
    EXPECT_NEAR(ping["message"].get<qint64>(), QDateTime::currentSecsSinceEpoch(), 5);
}

TEST(PushChannelTest, SilentServerSendsNothingAndOddFramesReachClients)
{
    FakeBackOffice fake;
    // An interval of zero is expected to mean no pings. With the welcome off as well, the client's
    // list must stay empty until the test sends something.
    fake.cable().setPingInterval(0ms);
    fake.cable().setSendWelcome(false);
    Client client;
    ASSERT_TRUE(client.open(fake.webSocketUrl()));
    // Frames keep their order: the two sent below must be the first to arrive.
    testing_support::spin();
    EXPECT_TRUE(client.frames.isEmpty());

    fake.cable().sendToAll("[1,2]");
    // Neither an object nor valid JSON: sendToAll must pass text through as it is, where broadcast
    // would throw.
    fake.cable().sendToAll("plain text");
    EXPECT_TRUE(waitUntil([&] { return client.frames.size() == 2; }));
    EXPECT_EQ(client.frames, (QStringList { "[1,2]", "plain text" }));
}

TEST(PushChannelTest, DisconnectFrameThenDropEndsEverySocket)
{
    FakeBackOffice fake;
    // Both ways of dropping run against the same fake, each with a new client, so the second pass
    // also shows that the fake accepts sockets after a drop.
    for (const auto how : { FakePushChannel::Drop::Close, FakePushChannel::Drop::Abort }) {
        Client client;
        ASSERT_TRUE(client.open(fake.webSocketUrl()));
        fake.cable().sendDisconnect("remote", false);
        const FrameJson disconnect = client.waitForType("disconnect");
        ASSERT_FALSE(disconnect.is_null());
        EXPECT_EQ(disconnect["reason"], "remote");
        EXPECT_EQ(disconnect["reconnect"], false);

        fake.cable().dropAll(how);
        EXPECT_TRUE(
            waitUntil([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
        // The server notices the end separately from the client. Waiting here keeps the old socket
        // out of the next pass, where the disconnect frame goes to the new client.
        EXPECT_TRUE(waitUntil([&] { return fake.cable().openSocketCount() == 0; }));
    }
}

TEST(PushChannelTest, UpgradeToAnotherPathIsRefused)
{
    FakeBackOffice fake;
    QUrl other = fake.webSocketUrl();
    // Same host and port with a different path: the upgrade must be refused and not counted as
    // accepted.
    other.setPath("/other");
    Client second;
    EXPECT_FALSE(second.open(other));
    EXPECT_EQ(fake.cable().acceptedSocketCount(), 0);
}

} // namespace
