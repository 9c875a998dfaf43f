/*
 * Checks how OrderService turns the server's answers into orders, filters and failures. A test
 * registers canned answers on the fake server, awaits a call and compares the result. Lists and
 * single orders follow different rules: a list drops an element it cannot read and keeps the rest,
 * while a call for one order fails when that order is unreadable. Console lines and crash reports
 * are checked as well, since calls produce them as a side effect.
 */
#include "order_service_fixture.h"

#include "platform/crash_report_recorder.h"
#include "server/json/json_errors.h"

namespace {

using namespace order_service_test;
using namespace std::chrono_literals;

class OrderReadingTest : public OrderServiceFixture
{
protected:
    // Built after the base constructor has forgotten the store lists, and shared by the calls
    // within one test.
    OrderService service = makeService();
};

// One page: every order carries the page's next link, an odd order is left out and the rest keep
// the server's order; the console line counts the orders and the included resources by type.
TEST_F(OrderReadingTest, APageKeepsItsGoodOrdersWithTheNextLink)
{
    // Order 102 lacks created_at and is the one left out; 101 and 103 stay.
    const std::string page = R"({"data":[)" + orderResource("101", 5001) + ","
        + R"({"id":"102","type":"order","attributes":{"order_id":5002},"relationships":{}},)"
        + orderResource("103", 5003) + R"(],
        "included":[{"id":"c1","type":"customer","attributes":{}},
                    {"id":"p1","type":"order_product","attributes":{}},
                    {"id":"p2","type":"order_product","attributes":{}}],
        "links":{"next":"https://api.example.test/api/v3/orders?page=2"}})";
    server.on("GET", "/api/v3/orders", FakeResponse::json(page));

    // Capturing has to begin before the call and end after it has been awaited, since the line is
    // printed while the call runs.
    testing::internal::CaptureStdout();
    const QList<Order> orders
        = awaitTask(service.getOrders(std::nullopt, OrderStatusFilterId::ready));
    const std::string console = testing::internal::GetCapturedStdout();

    ASSERT_EQ(orders.size(), 2);
    EXPECT_EQ(orders.at(0).id, QStringLiteral("101"));
    EXPECT_EQ(orders.at(1).orderId, 5003);
    for (const Order &order : orders) {
        EXPECT_EQ(order.next, QStringLiteral("https://api.example.test/api/v3/orders?page=2"));
    }
    // The 3 counts the elements the server sent, the dropped one included, and so differs from the
    // 2 orders returned.
    EXPECT_NE(console.find("[KDS:API] getOrders: 3 orders, included: {customer: 1, "
                           "order_product: 2}"),
        std::string::npos)
        << console;

    // The same route now answers without links and included: a missing link gives nullopt and not
    // an empty string, and the console shows an empty set of resources.
    server.on("GET", "/api/v3/orders",
        FakeResponse::json(R"({"data":[)" + orderResource("104", 5004) + "]}"));
    testing::internal::CaptureStdout();
    const QList<Order> bare
        = awaitTask(service.getOrders(std::nullopt, OrderStatusFilterId::ready));
    const std::string bareConsole = testing::internal::GetCapturedStdout();
    ASSERT_EQ(bare.size(), 1);
    EXPECT_EQ(bare.at(0).next, std::nullopt);
    EXPECT_NE(bareConsole.find("[KDS:API] getOrders: 1 orders, included: {}"), std::string::npos)
        << bareConsole;
}

TEST_F(OrderReadingTest, AnswersOfTheWrongShapeFailTheCall)
{
    // A page needs a data list, and links, when present, must be an object. The last two bodies
    // have a valid empty list, so it is links alone that fails the call.
    for (const char *body : { R"({"data":{}})", R"({})", R"({"data":[],"links":"next"})",
             R"({"data":[],"links":[]})" }) {
        server.on("GET", "/api/v3/orders", FakeResponse::json(body));
        EXPECT_NE(failureOf(service.getOrders(std::nullopt, OrderStatusFilterId::pending)), nullptr)
            << body;
    }
    // For a single order, data must be one readable order: a list, null, a resource of another
    // type and an order without created_at each fail. Nothing can be dropped quietly as in a page,
    // because the caller is waiting for this one order.
    for (const char *body :
        { R"({"data":[]})", R"({"data":null})",
            R"({"data":{"id":"101","type":"cart_item","attributes":{},"relationships":{}}})",
            R"({"data":{"id":"101","type":"order","attributes":{"order_id":1},"relationships":{}}})" }) {
        server.on("POST", "/api/v3/orders/101/confirm", FakeResponse::json(body));
        EXPECT_NE(failureOf(service.confirm(QStringLiteral("101"))), nullptr) << body;
    }
    // The reverse mismatch: a bulk payment is answered with a list, so a single order object is
    // refused.
    server.on("POST", "/api/v3/orders/bulk_payments", FakeResponse::json(oneOrderAnswer()));
    EXPECT_NE(failureOf(service.createBulkPayment({})), nullptr);
}

TEST_F(OrderReadingTest, ChangesAnswerWithTheOrderAsItIsNow)
{
    // The request below carries no changes, so the status and notes in the result can come from
    // nowhere but the answer.
    server.on("PUT", "/api/v3/orders/101",
        FakeResponse::json(R"({"data":{"id":"101","type":"order","attributes":{"order_id":5001,
            "created_at":"2024-05-01T10:00:00Z","order_status":"inkitchen","notes":"Back door"},
            "relationships":{"customer":{"data":{"type":"customer","id":"c1"}}}},
            "included":[{"id":"c1","type":"customer","attributes":{"first_name":"Ann"},"relationships":{}}]})"));
    const Order order = awaitTask(service.updateOrder(QStringLiteral("101"), {}));
    EXPECT_EQ(order.orderStatus, OrderStatus::inKitchen);
    EXPECT_EQ(order.notes, QStringLiteral("Back door"));
    ASSERT_TRUE(order.customer);
    EXPECT_EQ(order.customer->firstName, QStringLiteral("Ann"));

    // The third element has no attributes and is dropped as on a page, which leaves 2 orders.
    server.on("POST", "/api/v3/orders/bulk_payments",
        FakeResponse::json(R"({"data":[)" + orderResource("101", 5001) + ","
            + orderResource("102", 5002) + R"(,{"id":"x","type":"order"}]})"));
    const QList<Order> paid
        = awaitTask(service.createBulkPayment({ { 5001, 5002 }, QStringLiteral("cash"), 30 }));
    ASSERT_EQ(paid.size(), 2);
    EXPECT_EQ(paid.at(1).orderId, 5002);
}

TEST_F(OrderReadingTest, StatusFiltersAreAskedEveryTimeAndOtherElementsSkipped)
{
    // Of the five elements two remain. Ready is matched despite its capital letter, while the
    // banner, the unknown id lost and the entry typed Order_Status_Filter are left out.
    server.on("GET", "/api/v3/order_statuses_filters", FakeResponse::json(R"({"data":[
        {"id":"scheduled","type":"order_status_filter","attributes":{"name":"Scheduled","count":2}},
        {"id":"x","type":"banner","attributes":{"name":"News","count":1}},
        {"id":"Ready","type":"order_status_filter","attributes":{"name":"Ready","count":0}},
        {"id":"lost","type":"order_status_filter","attributes":{"name":"Lost","count":1}},
        {"id":"pending","type":"Order_Status_Filter","attributes":{"name":"Kitchen","count":4}}]})"));
    for (int call = 1; call <= 2; ++call) {
        const QList<OrderStatusFilter> filters = awaitTask(service.getStatusFilters());
        ASSERT_EQ(filters.size(), 2);
        EXPECT_EQ(filters.at(0).id, OrderStatusFilterId::scheduled);
        EXPECT_EQ(filters.at(0).count, 2);
        EXPECT_EQ(filters.at(1).id, OrderStatusFilterId::ready);
        // The count rises with the calls, 1 and then 2; it would stay at 1 if the filters were
        // remembered the way tenders are.
        EXPECT_EQ(server.requestCount(), call);
    }
}

// Each call that answers one order reports the codes it kept, once per code across calls; the
// order status of a status entry is the same code as the order's own.
TEST_F(OrderReadingTest, OneOrderAnswersReportTheirUnknownCodesOnce)
{
    // Declared before the guard below, so it is destroyed after it has been uninstalled and no
    // dangling pointer stays behind as the client.
    platform::RecordingCrashReportClient recorder;
    platform::CrashReportClient::install(&recorder);
    // A shared_ptr runs its deleter even for a null pointer, unlike unique_ptr, so the recorder is
    // uninstalled however the test is left, by a failed ASSERT or an exception too.
    const std::shared_ptr<void> uninstall(
        nullptr, [](void *) { platform::CrashReportClient::install(nullptr); });
    // Two unknown codes in three places, as at_sea stands both in order_status and in the current
    // status entry. The answer has no order_id and is still accepted, unlike those without
    // created_at.
    const std::string answer = R"({"data":{"id":"101","type":"order","attributes":{
        "created_at":"2024-05-01T10:00:00Z","order_type_code":"boat","order_status":"at_sea",
        "order_status_details":{"current_status":{"status":"at_sea"}}},"relationships":{}}})";
    server.on("GET", "/api/v3/orders/101", FakeResponse::json(answer));
    server.on("GET", "/api/v3/receipts/101", FakeResponse::json(answer));
    server.on("POST", "/api/v3/orders/101/confirm", FakeResponse::json(answer));

    const Order order = awaitTask(service.getOrder(QStringLiteral("101")));
    // An unknown type keeps its code, whereas an unknown code in the status entry leaves
    // currentStatus empty.
    EXPECT_EQ(order.orderType->code(), QStringLiteral("boat"));
    EXPECT_EQ(order.currentStatus, std::nullopt);
    EXPECT_EQ(awaitTask(service.getReceipt(QStringLiteral("101"))).id, QStringLiteral("101"));
    EXPECT_EQ(awaitTask(service.confirm(QStringLiteral("101"))).id, QStringLiteral("101"));

    QStringList reports;
    for (const platform::ReportEvent &event : recorder.events()) {
        reports.append(event.message);
    }
    // Three calls met three unknown values each, nine in all, yet two reports are expected, the
    // type before the status.
    EXPECT_EQ(reports,
        QStringList({ QStringLiteral("Unknown order_type_code from API: boat"),
            QStringLiteral("Unknown order_status from API: at_sea") }));
}

TEST_F(OrderReadingTest, TransportFailuresReachTheCaller)
{
    // A failed HTTP status must surface whatever the body holds: the 404 has a JSON message, the
    // 500 further down an empty object.
    server.on("GET", "/api/v3/orders/101",
        FakeResponse::json(R"({"success":false,"message":"Order not found"})", 404));
    EXPECT_NE(failureOf(service.getOrder(QStringLiteral("101"))), nullptr);
    server.on("POST", "/api/v3/orders/5001/payments", FakeResponse::json(R"({})", 500));
    EXPECT_NE(failureOf(service.pay(5001, 1, 5)), nullptr);
}

} // namespace
