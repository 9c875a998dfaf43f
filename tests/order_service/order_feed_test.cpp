/*
 * Runs the order feed of OrderService against the cable of a fake back office and checks what
 * listeners receive. A test makes a service over a WebSocketService, subscribes with an optional
 * first-frame action, and attaches a FeedRecord to the feed. Frames sent from the fake side then
 * show up in that record as orders, errors or an end. Delivery is asynchronous, so the tests wait
 * for a condition with waitUntil and compare counts afterwards. A broadcast has to follow the
 * subscription, which is why subscribed() is checked first.
 */
#include "server/order_service.h"
#include "server/web_socket_service.h"

#include "await.h"
#include "fake_back_office.h"
#include "fake_push_channel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using testing_support::FakeBackOffice;
using testing_support::waitUntil;

const QString kOrdersChannel = QStringLiteral(R"({"channel":"OrdersChannel"})");

// Builds the cable message for one order: the resource sits under body.data and the customer it
// refers to under body.included, joined by the id c1. The id is spliced in as a quoted string and
// orderId as a bare number, with no JSON escaping, so callers must pass plain ids such as 101.
QByteArray orderMessage(const std::string &id, int orderId)
{
    return QByteArray::fromStdString(R"({"body":{"data":{"id":")" + id
        + R"(","type":"order","attributes":{"order_id":)" + std::to_string(orderId)
        + R"(,"created_at":"2024-05-01T10:00:00Z","notes":"pushed"},"relationships":{"customer":{"data":{"type":"customer","id":"c1"}}}},"included":[{"id":"c1","type":"customer","attributes":{"first_name":"Ann"},"relationships":{}}]}})");
}

// Everything one listener saw on a feed.
struct FeedRecord
{
    QList<Order> orders;
    QStringList errors;
    // A count and not a flag, so that a second end event would show up as 2.
    int ends = 0;
};

class OrderFeedTest : public ::testing::Test
{
protected:
    OrderFeedTest() { backOffice.cable().setPingInterval(0ms); }

    // Only a null url is replaced by the fake's address with its scheme changed to ws. An empty
    // but non-null one goes through as given, which the missing-address case relies on.
    std::shared_ptr<OrderService> makeService(QString url = QString())
    {
        if (url.isNull()) {
            QUrl base = backOffice.baseUrl();
            base.setScheme(QStringLiteral("ws"));
            url = base.toString();
        }
        // The callback reads the member at the time it is called, so a test can change apiKey
        // first. It holds this, hence the fixture has to outlive the socket's use of it.
        auto socket = std::make_shared<WebSocketService>(url, [this] { return apiKey; });
        return std::make_shared<OrderService>(nullptr, socket);
    }

    // The callback keeps a reference to the record, so the record must outlive the subscription.
    // Declaring the record first gives that order, as locals are destroyed in reverse.
    static OrderEventStream::Subscription record(OrderFeed &feed, FeedRecord &into)
    {
        return feed.listen([&into](const OrderEvent &event) {
            switch (event.kind) {
            case OrderEvent::Kind::order:
                into.orders.append(event.order);
                break;
            case OrderEvent::Kind::error:
                into.errors.append(event.error);
                break;
            case OrderEvent::Kind::end:
                ++into.ends;
                break;
            }
        });
    }

    // Waiting on the cable's side and not on the feed's makes sure that a following broadcast has
    // a subscriber.
    bool subscribed()
    {
        return waitUntil(
            [this] { return backOffice.cable().subscribedIdentifiers().contains(kOrdersChannel); });
    }

    FakeBackOffice backOffice;
    QString apiKey = QStringLiteral("terminal-key");
};

TEST_F(OrderFeedTest, PushedOrdersArriveAndOtherFramesDoNot)
{
    const auto service = makeService();
    int firstFrames = 0;
    const auto feed = service->subscribeToOrder([&firstFrames] { ++firstFrames; });
    FeedRecord seen;
    auto subscription = record(*feed, seen);

    ASSERT_TRUE(waitUntil([&] { return firstFrames == 1; })); // the welcome
    ASSERT_TRUE(subscribed());
    EXPECT_EQ(backOffice.cable().clientFrameTexts(),
        QStringList {
            R"({"command":"subscribe","identifier":"{\"channel\":\"OrdersChannel\"}"})" });

    // Pings, confirmations, other channels, and the identifier written another way pass by.
    backOffice.cable().sendToAll(QStringLiteral(R"({"type":"ping","message":1714557600})"));
    backOffice.cable().sendToAll(QStringLiteral(
        R"({"identifier":"{\"channel\":\"OrdersChannel\"}","type":"confirm_subscription"})"));
    backOffice.cable().sendToAll(
        QStringLiteral(R"({"identifier":"{\"channel\":\"OrdersChannel\"}","message":null})"));
    // This identifier differs from the subscribed one by a single space after the colon, so order
    // 90 is dropped although the JSON means the same.
    backOffice.cable().sendToAll(
        QStringLiteral(R"({"identifier":"{\"channel\": \"OrdersChannel\"}","message":)")
        + QString::fromUtf8(orderMessage("90", 1)) + "}");
    backOffice.cable().sendToAll(
        QStringLiteral(R"({"identifier":"{\"channel\":\"StoreSettingsChannel\"}","message":)")
        + QString::fromUtf8(orderMessage("91", 2)) + "}");
    // The good order goes last: a socket keeps its frames in order, so once 101 has arrived the
    // earlier ones have been dealt with, and a size of 1 proves that 90 and 91 were dropped.
    ASSERT_EQ(backOffice.cable().broadcast(kOrdersChannel, orderMessage("101", 5001)), 1);

    ASSERT_TRUE(waitUntil([&] { return !seen.orders.isEmpty(); }));
    ASSERT_EQ(seen.orders.size(), 1);
    const Order &order = seen.orders.at(0);
    EXPECT_EQ(order.id, QStringLiteral("101"));
    EXPECT_EQ(order.orderId, 5001);
    EXPECT_EQ(order.notes, QStringLiteral("pushed"));
    ASSERT_TRUE(order.customer);
    EXPECT_EQ(order.customer->firstName, QStringLiteral("Ann"));
    EXPECT_TRUE(seen.errors.isEmpty());
    EXPECT_EQ(firstFrames, 1);
}

TEST_F(OrderFeedTest, AFrameWithoutAnOrderIsAnErrorAndTheFeedGoesOn)
{
    const auto service = makeService();
    const auto feed = service->subscribeToOrder({});
    FeedRecord seen;
    auto subscription = record(*feed, seen);
    ASSERT_TRUE(subscribed());

    // Three ways to lack an order: no body, a list where one resource belongs, and an order whose
    // attributes are empty. Each must give one error event.
    for (const char *bad :
        { R"({"type":"new_order"})", R"({"body":{"data":[]}})",
            R"({"body":{"data":{"id":"7","type":"order","attributes":{},"relationships":{}}}})" }) {
        backOffice.cable().broadcast(kOrdersChannel, bad);
    }
    // The good order serves as a marker: when it arrives, the three errors before it have been
    // recorded, so they can be counted without another wait.
    backOffice.cable().broadcast(kOrdersChannel, orderMessage("102", 5002));
    ASSERT_TRUE(waitUntil([&] { return !seen.orders.isEmpty(); }));
    EXPECT_EQ(seen.errors.size(), 3) << seen.errors.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(seen.orders.at(0).id, QStringLiteral("102"));
    EXPECT_FALSE(feed->isClosed());
    EXPECT_EQ(seen.ends, 0);
}

// Two listeners through one service share its socket: one subscribe goes out, both get the
// order, each first-frame action runs once; the socket's end ends both feeds.
TEST_F(OrderFeedTest, FeedsShareTheSocketAndEndWithIt)
{
    const auto service = makeService();
    int firstA = 0;
    int firstB = 0;
    const auto feedA = service->subscribeToOrder([&firstA] { ++firstA; });
    FeedRecord seenA;
    auto subA = record(*feedA, seenA);
    ASSERT_TRUE(subscribed());
    const auto feedB = service->subscribeToOrder([&firstB] { ++firstB; });
    FeedRecord seenB;
    auto subB = record(*feedB, seenB);

    backOffice.cable().broadcast(kOrdersChannel, orderMessage("103", 5003));
    ASSERT_TRUE(waitUntil([&] { return seenA.orders.size() == 1 && seenB.orders.size() == 1; }));
    EXPECT_EQ(firstA, 1);
    EXPECT_EQ(firstB, 1);
    // The second feed joined when the cable already had the subscription, so a count of 1 means it
    // sent no subscribe of its own.
    EXPECT_EQ(backOffice.cable().clientFrameTexts().size(), 1);

    backOffice.cable().dropAll();
    ASSERT_TRUE(waitUntil([&] { return seenA.ends == 1 && seenB.ends == 1; }));
    EXPECT_TRUE(feedA->isClosed());
    EXPECT_TRUE(feedB->isClosed());
}

// The feed keeps its socket open after the service that made it is gone; listeners that leave do
// not close it.
TEST_F(OrderFeedTest, TheFeedOutlivesItsServiceAndItsListeners)
{
    // The service is a temporary that is destroyed at the end of this statement, so from here on
    // the feed must keep alive what the socket needs.
    std::shared_ptr<OrderFeed> feed = makeService()->subscribeToOrder({});
    ASSERT_TRUE(subscribed());
    {
        // This subscription ends with the block, which leaves the feed without a listener until
        // the next one joins.
        FeedRecord gone;
        auto subscription = record(*feed, gone);
    }
    FeedRecord seen;
    auto subscription = record(*feed, seen);
    backOffice.cable().broadcast(kOrdersChannel, orderMessage("104", 5004));
    ASSERT_TRUE(waitUntil([&] { return seen.orders.size() == 1; }));
    EXPECT_EQ(backOffice.cable().openSocketCount(), 1);
}

TEST_F(OrderFeedTest, NoKeyOrNoAddressFailsAtOnce)
{
    struct Case
    {
        QString key;
        QString url;
        const char *failure;
    };
    const Case cases[] = {
        { QString(), QStringLiteral("ws://127.0.0.1:1/"),
            "Cannot establish WebSocket connection: Terminal not registered" },
        { QStringLiteral("k"), QStringLiteral(""),
            "Cannot establish WebSocket connection: Invalid WSS URL" },
    };
    // Each case breaks one thing: the first has an address but a null key, the second a key but an
    // empty address. The exception must come from subscribeToOrder itself, before there is a feed
    // that could carry an error event.
    for (const Case &c : cases) {
        apiKey = c.key;
        const auto service = makeService(c.url);
        try {
            (void)service->subscribeToOrder({});
            // Reached when nothing was thrown, so a missing exception counts as a failure.
            ADD_FAILURE() << c.failure;
        } catch (const WebSocketException &error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(c.failure));
        }
    }
    EXPECT_EQ(backOffice.cable().acceptedSocketCount(), 0);
}

// A refused socket reaches the listeners as an error without the key, then the end.
TEST_F(OrderFeedTest, ARefusedSocketIsAnErrorEventThenTheEnd)
{
    // The fake now wants the value other while the fixture's key is terminal-key, so the
    // connection is turned away.
    backOffice.cable().requireQueryItem(QStringLiteral("x-api-key"), QStringLiteral("other"));
    const auto feed = makeService()->subscribeToOrder({});
    FeedRecord seen;
    auto subscription = record(*feed, seen);
    ASSERT_TRUE(waitUntil([&] { return seen.ends == 1; }));
    ASSERT_EQ(seen.errors.size(), 1);
    // The key travels in the query of the address, so an error text that quoted the address would
    // reveal it.
    EXPECT_FALSE(seen.errors.at(0).contains(apiKey));
    EXPECT_TRUE(seen.orders.isEmpty());
}

} // namespace
