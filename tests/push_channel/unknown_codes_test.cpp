/*
 * Builds one JSON page and one pushed frame from small string helpers, serves them from a fake
 * server and checks both the decoded orders and the crash-report events the decoding leaves
 * behind. The fixture installs a recording report client before it makes the socket and order
 * services, so whatever they report lands in the recorder. One test reads through getOrders, the
 * other listens on the feed of subscribeToOrder. Both end by comparing the unknown-code reports
 * with an exact list, so order and repetition count as well as content.
 */
#include "platform/crash_report_recorder.h"
#include "server/order_service.h"
#include "server/web_socket_service.h"

#include "fake_push_channel.h"
#include "http_fixture.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

// Orders carrying codes the terminal does not know, or payments without "change" or "tendered",
// read through the real transport: a list page over HTTP and a pushed frame over the socket.
// Every such order must arrive, and each unknown code must be reported once.

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeResponse;
using testing_support::waitUntil;

// The push test waits for exactly this text among the subscribed identifiers and broadcasts to it,
// so it must match what the order service sends when it subscribes.
const QString kOrdersChannel = QStringLiteral(R"({"channel":"OrdersChannel"})");

// An order resource; `attributes` and `relationships` are added to what every order carries.
std::string order(const std::string &id, const std::string &attributes,
    const std::string &relationships = std::string())
{
    // The id goes in twice, quoted as the resource id and bare as order_id, so it has to be digits
    // for the result to be valid JSON. The comma is added only when there are attributes; several
    // relationships must come already joined by commas.
    return R"({"id":")" + id + R"(","type":"order","attributes":{"order_id":)" + id
        + R"(,"created_at":"2024-05-01T10:00:00Z")" + (attributes.empty() ? "" : ",") + attributes
        + R"(},"relationships":{)" + relationships + "}}";
}

std::string charge(const std::string &id, const std::string &type)
{
    // The quote just before each closing parenthesis belongs to the JSON: it opens the value that
    // is spliced in next.
    return R"({"id":")" + id + R"(","type":"charge","attributes":{"amount":"1.50","charge_type":")"
        + type + R"("}})";
}

// A payment leg with "amount" and whatever else `attributes` gives.
std::string payment(const std::string &id, const std::string &attributes)
{
    // With empty attributes no comma follows the amount, which payment("pay-7", "") needs to stay
    // valid JSON. The outer id is the one a relationship refers to; the inner 9 is the same for
    // every payment.
    return R"({"id":")" + id + R"(","type":"payment","attributes":{"id":9,"amount":"10.00")"
        + (attributes.empty() ? "" : ",") + attributes + R"(},"relationships":{}})";
}

// Gives one relationship without outer braces, such as
// "charges":{"data":[{"type":"charge","id":"ch-9"}]}, so that several can be joined with commas
// inside order(). The id must match a resource under "included".
std::string toMany(const char *name, const char *type, const std::string &id)
{
    return std::string("\"") + name + R"(":{"data":[{"type":")" + type + R"(","id":")" + id
        + R"("}]})";
}

// Five orders, each of which a strict reading would drop.
const std::string kPage = R"({"data":[)" + order("201", R"("order_type_code":"drive_thru")") + ","
    + order("202", R"("order_type_code":"delivery")", toMany("charges", "charge", "ch-9")) + ","
    + order("203", "", toMany("order_payments", "payment", "pay-9")) + ","
    + order("204", "", toMany("order_payments", "payment", "pay-8")) + ","
    + order("205", R"("order_status":"on_hold","payment_status":"comped")") + R"(],"included":[)"
    + charge("ch-9", "tip") + "," + payment("pay-9", R"("tendered":"10.00")") + ","
    + payment("pay-8", R"("change":"0.00")") + "]}";

class UnknownCodesTest : public http_test::HttpFixture
{
protected:
    UnknownCodesTest()
    {
        platform::CrashReportClient::install(&recorder);
        server.cable().setPingInterval(0ms);
        QUrl base = server.baseUrl();
        // Only the scheme differs from the HTTP address, so both transports reach the same fake
        // server.
        base.setScheme(QStringLiteral("ws"));
        socket = std::make_shared<WebSocketService>(base.toString(), [this] { return apiKey; });
        service = std::make_shared<OrderService>(sharedHttp(), socket);
    }
    // The client was installed as a plain pointer to a member, so it is taken out before that
    // member is destroyed.
    ~UnknownCodesTest() override { platform::CrashReportClient::install(nullptr); }

    // The warning reports about unknown codes so far.
    QStringList unknownCodeReports() const
    {
        QStringList out;
        for (const platform::ReportEvent &event : recorder.events()) {
            // Other events are passed over, and the recorded order is kept. An unknown-code report
            // at another level fails the running test from in here.
            if (event.message.startsWith(QStringLiteral("Unknown "))) {
                EXPECT_EQ(event.level, platform::ReportLevel::Warning);
                out.append(event.message);
            }
        }
        return out;
    }

    // Declared before the services, so it is destroyed after them.
    platform::RecordingCrashReportClient recorder;
    std::shared_ptr<WebSocketService> socket;
    std::shared_ptr<OrderService> service;
};

TEST_F(UnknownCodesTest, APageKeepsEveryOrderAndReportsEachCodeOnce)
{
    server.on("GET", "/api/v3/orders", FakeResponse::json(kPage));
    const QList<Order> orders
        = awaitTask(service->getOrders(std::nullopt, OrderStatusFilterId::pending));

    // Stops the test here on a wrong count, since the checks below index up to orders[4].
    ASSERT_EQ(orders.size(), 5);
    QStringList ids;
    for (const Order &o : orders) {
        ids.append(o.id);
    }
    EXPECT_EQ(ids, QStringList({ "201", "202", "203", "204", "205" }));

    ASSERT_TRUE(orders[0].orderType);
    EXPECT_EQ(orders[0].orderType->code(), QStringLiteral("drive_thru"));
    ASSERT_TRUE(orders[1].charges && orders[1].charges->size() == 1);
    EXPECT_EQ(orders[1].charges->at(0).chargeType->unknownCode(), QStringLiteral("tip"));
    ASSERT_TRUE(orders[2].orderPayments && orders[2].orderPayments->size() == 1);
    // A missing amount stays empty and does not become zero: pay-9 gives only "tendered" and pay-8
    // only "change".
    EXPECT_EQ(orders[2].orderPayments->at(0).change, std::nullopt);
    EXPECT_EQ(orders[2].orderPayments->at(0).tendered, 10.0);
    ASSERT_TRUE(orders[3].orderPayments && orders[3].orderPayments->size() == 1);
    EXPECT_EQ(orders[3].orderPayments->at(0).tendered, std::nullopt);
    EXPECT_EQ(orders[4].orderStatus->code(), QStringLiteral("on_hold"));

    // The reports follow the order of the page: 201's type, 202's charge, then the two codes of
    // 205. The type "delivery" of 202 is known and leaves no report.
    const QStringList expected
        = { "Unknown order_type_code from API: drive_thru", "Unknown charge_type from API: tip",
              "Unknown order_status from API: on_hold", "Unknown payment_status from API: comped" };
    EXPECT_EQ(unknownCodeReports(), expected);

    // The same page again brings the same orders and no new report.
    EXPECT_EQ(awaitTask(service->getOrders(std::nullopt, OrderStatusFilterId::pending)).size(), 5);
    EXPECT_EQ(unknownCodeReports(), expected);
}

TEST_F(UnknownCodesTest, APushedOrderIsAnnouncedAndItsNewCodesReportedOnce)
{
    const std::shared_ptr<OrderFeed> feed = service->subscribeToOrder({});
    QList<Order> pushed;
    QStringList errors;
    auto subscription = feed->listen([&](const OrderEvent &event) {
        if (event.kind == OrderEvent::Kind::order) {
            pushed.append(event.order);
        } else if (event.kind == OrderEvent::Kind::error) {
            errors.append(event.error);
        }
    });
    // The broadcast below must find a subscriber, so the test first waits for the fake to have
    // registered the channel.
    ASSERT_TRUE(waitUntil(
        [this] { return server.cable().subscribedIdentifiers().contains(kOrdersChannel); }));

    // A kind of order and a charge nobody knows, and a cash leg without change or tendered.
    const std::string body = R"({"body":{"data":)"
        + order("301", R"("order_type_code":"kerbside","order_status":"kerbside_waiting")",
            toMany("charges", "charge", "ch-7") + ","
                + toMany("order_payments", "payment", "pay-7"))
        + R"(,"included":[)" + charge("ch-7", "gratuity") + "," + payment("pay-7", "") + "]}}";
    // The same frame goes out twice: both must give an order, but only the first may report its
    // codes. Each broadcast must reach exactly one socket.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(server.cable().broadcast(kOrdersChannel, QByteArray::fromStdString(body)), 1);
    }
    // Errors count towards the two as well, so a frame that fails to decode ends the wait at once
    // and its reason is printed below, instead of a bare timeout.
    ASSERT_TRUE(waitUntil([&] { return pushed.size() + errors.size() == 2; }));

    EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(pushed.size(), 2);
    EXPECT_EQ(pushed[0].id, QStringLiteral("301"));
    EXPECT_EQ(pushed[0].orderType->code(), QStringLiteral("kerbside"));
    ASSERT_TRUE(pushed[0].orderPayments && pushed[0].orderPayments->size() == 1);
    EXPECT_EQ(pushed[0].orderPayments->at(0).change, std::nullopt);
    // The order's own codes are reported before that of its included charge.
    EXPECT_EQ(unknownCodeReports(),
        QStringList({ "Unknown order_type_code from API: kerbside",
            "Unknown order_status from API: kerbside_waiting",
            "Unknown charge_type from API: gratuity" }));
}

} // namespace
