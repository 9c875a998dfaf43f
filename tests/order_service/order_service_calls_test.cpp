/*
 * Drives the calls of OrderService through one parameterised test and compares the request the
 * fake server received with the one written in a table row. The test first registers answers that
 * satisfy the call, so that a failure points at the request and not at the reading of the answer.
 * Small helpers ahead of the table build the larger arguments, and the rows that use them spell
 * out the query or body these must lead to. A separate test at the end checks that blank ids stop
 * a call before it reaches the server.
 */
#include "order_service_fixture.h"
#include "row_name.h"

namespace {

using namespace order_service_test;
using namespace std::chrono_literals;

using OrderCallCase = http_test::ServiceCallCase<OrderService>;

// Joins the HTTP fixture with gtest's parameter interface; gtest makes a new fixture for each row,
// so rows share neither server nor recorded requests.
class OrderCallsTest : public OrderServiceFixture,
                       public ::testing::WithParamInterface<OrderCallCase>
{
};

TEST_P(OrderCallsTest, SendsTheExpectedRequest)
{
    const OrderCallCase &c = GetParam();
    // One order for any single-order path; the list routes below replace it for theirs.
    for (const QByteArray method : { "GET", "POST", "PUT", "DELETE" }) {
        // The path is registered as the row spells it, percent-encoding included. Four methods are
        // covered so that a call using the wrong one of them still gets an answer and is caught by
        // the comparison below.
        server.on(
            method, QStringLiteral("/api/v3/") + c.path, FakeResponse::json(oneOrderAnswer()));
    }
    // Must come after the loop above: a row whose path is orders has just been given a single
    // object, and the list calls need data to be an array. An empty array is enough, as only the
    // request matters here.
    for (const char *list : { "orders", "orders/bulk_payments", "payment_methods", "note_values",
             "order_statuses_filters" }) {
        for (const QByteArray method : { "GET", "POST" }) {
            server.on(method, QStringLiteral("/api/v3/") + QLatin1String(list),
                FakeResponse::json(R"({"data":[]})"));
        }
    }

    OrderService service = makeService();
    // Awaiting the answer first means that the request has been recorded by the time it is
    // compared.
    awaitTask(c.call(service), 10s);
    http_test::expectSentRequest(server, c);
}

// Fills all four lists, with codes that need encoding: in the query the & and = inside a source
// code become %26 and %3D, and the space in web shop becomes %20. Left raw, the & would start a
// new parameter.
OrderListFilters everyOrderList()
{
    OrderListFilters lists;
    lists.orderTypes = QList<OrderType> { OrderType::takeAway, OrderType::tableOrder };
    lists.orderSourceCodes = QStringList { QStringLiteral("just&eat=1"), QStringLiteral("phone") };
    lists.webOrderSourceCodes = QStringList { QStringLiteral("web shop") };
    lists.paymentStatuses
        = QList<PaymentStatus> { PaymentStatus::paid, PaymentStatus::partiallyRefunded };
    return lists;
}

UpdateOrderRequest everyOrderChange()
{
    UpdateOrderRequest r;
    // Notes are set twice, and the expected body has one notes member with the later text, Back
    // door.
    r.withNotes(QStringLiteral("Ring \"twice\""))
        .withOrderStatus(OrderStatus::inKitchen)
        .withBoosted(true)
        .withDriver(42)
        .withNotes(QStringLiteral("Back door"));
    return r;
}

ManualDiscountRequest someDiscount()
{
    ManualDiscountRequest r;
    // The later withPercentageOff replaces withPriceOff, so the body holds a single pricing_type,
    // percentage_off. The value is text, which keeps 10.00 with its two decimals.
    r.withPriceOff()
        .withDescription(QStringLiteral("Staff"))
        .withPricingValue(QStringLiteral("10.00"))
        .withPercentageOff();
    return r;
}

OrderPaymentExtras cashExtras()
{
    OrderPaymentExtras e;
    // Fits the cash row: 20.0 handed over for a payment of 12.5 leaves 7.5 in change. The extras
    // not set here must be missing from the body.
    e.tendered = 20.0;
    e.change = 7.5;
    return e;
}

OrderPaymentExtras everyExtra()
{
    OrderPaymentExtras e;
    e.userPin = QStringLiteral("1234");
    e.chargeId = QStringLiteral("ch_1");
    e.remoteChargeId = QStringLiteral("pi_9");
    // Zero is a set value and not an absent one: 12 paid with 12.0 gives a change of 0.0, and the
    // body has to carry it.
    e.change = 0.0;
    e.tendered = 12.0;
    return e;
}

// Rows are filled by position: name, call, method, path, query, body. dropResult gives calls with
// different result types one common type, so they fit the same field. A row for a new list route
// also needs that route in the loop of the test above, or it is answered with a single order.
INSTANTIATE_TEST_SUITE_P(Table, OrderCallsTest,
    ::testing::Values(
        OrderCallCase { "page without lists",
            [](OrderService &s) {
                // Even without filter lists the query carries the sort by due time, ascending.
                return dropResult(s.getOrders(std::nullopt, OrderStatusFilterId::pending));
            },
            "GET", "orders", "status=pending&sort_attribute=due_time&sort_order=asc", "" },
        OrderCallCase { "page with types and payment statuses",
            [](OrderService &s) {
                // A list becomes a repeated parameter with [] after its name, one for each code,
                // so two order types give order_type[] twice. The two source lists stay unset and
                // add nothing.
                OrderListFilters lists;
                lists.orderTypes = QList<OrderType> { OrderType::delivery, OrderType::collection };
                lists.paymentStatuses = QList<PaymentStatus> { PaymentStatus::unpaid };
                return dropResult(s.getOrders(std::nullopt, OrderStatusFilterId::ready, lists));
            },
            "GET", "orders",
            "status=ready&sort_attribute=due_time&sort_order=asc&order_type[]=delivery&order_type[]"
            "=collection&payment_status[]=unpaid",
            "" },
        OrderCallCase { "page with every list, codes encoded",
            [](OrderService &s) {
                return dropResult(
                    s.getOrders(std::nullopt, OrderStatusFilterId::completed, everyOrderList()));
            },
            "GET", "orders",
            "status=completed&sort_attribute=due_time&sort_order=asc&order_type[]=take_away&order_"
            "type[]=table_order&order_source[]=just%26eat%3D1&order_source[]=phone&web_order_"
            "source[]=web%20shop&payment_status[]=paid&payment_status[]=partially_refunded",
            "" },
        OrderCallCase { "page with empty lists",
            [](OrderService &s) {
                // Lists that are set but empty must act like unset ones: no bare order_type[] may
                // appear, and the query has the same form as in the row without lists.
                OrderListFilters lists;
                lists.orderTypes = QList<OrderType> {};
                lists.orderSourceCodes = QStringList {};
                lists.webOrderSourceCodes = QStringList {};
                lists.paymentStatuses = QList<PaymentStatus> {};
                return dropResult(s.getOrders(std::nullopt, OrderStatusFilterId::scheduled, lists));
            },
            "GET", "orders", "status=scheduled&sort_attribute=due_time&sort_order=asc", "" },
        OrderCallCase { "next page by its link's query",
            [](OrderService &s) {
                // A next-page query is used as the whole query: the pending filter and the lists
                // passed beside it leave no trace, and status stays ready as in the link. The text
                // is already encoded, so %5B must not turn into %255B.
                return dropResult(s.getOrders(QStringLiteral("page%5Bnumber%5D=2&status=ready"),
                    OrderStatusFilterId::pending, everyOrderList()));
            },
            "GET", "orders", "page%5Bnumber%5D=2&status=ready", "" },
        OrderCallCase { "one order",
            [](OrderService &s) { return dropResult(s.getOrder(QStringLiteral("101"))); }, "GET",
            "orders/101", "", "" },
        OrderCallCase { "one order with an odd id",
            [](OrderService &s) { return dropResult(s.getOrder(QStringLiteral("1/2?x=3&y"))); },
            "GET", "orders/1%2F2%3Fx%3D3%26y", "", "" },
        OrderCallCase { "receipt",
            [](OrderService &s) { return dropResult(s.getReceipt(QStringLiteral("101"))); }, "GET",
            "receipts/101", "", "" },
        OrderCallCase { "confirm",
            [](OrderService &s) { return dropResult(s.confirm(QStringLiteral("101"))); }, "POST",
            "orders/101/confirm", "", "{}" },
        OrderCallCase { "update with every change",
            [](OrderService &s) {
                return dropResult(s.updateOrder(QStringLiteral("101"), everyOrderChange()));
            },
            "PUT", "orders/101", "",
            R"({"order":{"notes":"Back door","order_status":"inkitchen","boosted":true,"driver_id":42}})" },
        OrderCallCase { "update with nothing set",
            [](OrderService &s) { return dropResult(s.updateOrder(QStringLiteral("101"), {})); },
            "PUT", "orders/101", "", R"({"order":{}})" },
        OrderCallCase { "cash payment",
            [](OrderService &s) { return dropResult(s.pay(5001, 1, 12.5, cashExtras())); }, "POST",
            "orders/5001/payments", "",
            R"({"order_payment":{"amount":12.5,"payment_method_id":1,"tendered":20.0,"change":7.5}})" },
        OrderCallCase { "payment with every extra, whole amounts with a fraction",
            [](OrderService &s) { return dropResult(s.pay(5001, 3, 12, everyExtra())); }, "POST",
            "orders/5001/payments", "",
            R"({"order_payment":{"amount":12.0,"payment_method_id":3,"tendered":12.0,"change":0.0,"remote_charge_id":"pi_9","charge_id":"ch_1","user_pin":"1234"}})" },
        OrderCallCase { "refund of a positive amount",
            [](OrderService &s) {
                // A refund is a payment with a negative amount on the same route, so 12.5 is sent
                // as -12.5. The next row passes -12.5 and expects -12.5 again: the caller's sign
                // does not matter, and a plain negation would fail there.
                return dropResult(
                    s.refund(5001, 3, 12.5, QStringLiteral("ch_1"), QStringLiteral("1234")));
            },
            "POST", "orders/5001/payments", "",
            R"({"order_payment":{"amount":-12.5,"payment_method_id":3,"charge_id":"ch_1","user_pin":"1234"}})" },
        OrderCallCase { "refund of a negative amount without a charge",
            [](OrderService &s) {
                // Without a charge the charge_id member is left out and not sent as null. The PIN
                // is text, so 0007 keeps its zeros.
                return dropResult(s.refund(5001, 1, -12.5, std::nullopt, QStringLiteral("0007")));
            },
            "POST", "orders/5001/payments", "",
            R"({"order_payment":{"amount":-12.5,"payment_method_id":1,"user_pin":"0007"}})" },
        OrderCallCase { "bulk payment",
            [](OrderService &s) {
                // These are numeric order_id values such as 5001, not resource ids such as 101,
                // which confirm and updateOrder take. The whole amount 30 is written as 30.0.
                return dropResult(
                    s.createBulkPayment({ { 5001, 5002 }, QStringLiteral("cash"), 30 }));
            },
            "POST", "orders/bulk_payments", "",
            R"({"orders_payment":{"order_ids":[5001,5002],"payment_type":"cash","amount":30.0}})" },
        OrderCallCase { "bulk payment of no orders",
            [](OrderService &s) { return dropResult(s.createBulkPayment({})); }, "POST",
            "orders/bulk_payments", "",
            R"({"orders_payment":{"order_ids":[],"payment_type":"","amount":0.0}})" },
        OrderCallCase { "manual discount",
            [](OrderService &s) {
                return dropResult(s.manualDiscount(QStringLiteral("101"), someDiscount()));
            },
            "POST", "orders/101/manual_discount", "",
            R"({"discount":{"pricing_type":"percentage_off","description":"Staff","pricing_value":"10.00"}})" },
        OrderCallCase { "template discount",
            [](OrderService &s) {
                // A pricing type given as text is passed on unchanged, and no description member
                // appears since none was set. The id with a space shows that the path is encoded
                // too, as a%20b.
                ManualDiscountRequest r;
                r.withPricingType(QStringLiteral("loyalty"))
                    .withPricingValue(QStringLiteral("2.50"));
                return dropResult(s.manualDiscount(QStringLiteral("a b"), r));
            },
            "POST", "orders/a%20b/manual_discount", "",
            R"({"discount":{"pricing_type":"loyalty","pricing_value":"2.50"}})" },
        OrderCallCase { "remove discount",
            [](OrderService &s) { return dropResult(s.removeDiscount(QStringLiteral("101"))); },
            "DELETE", "orders/101/manual_discount", "", "" },
        OrderCallCase { "tenders",
            [](OrderService &s) { return dropResult(s.getPaymentMethods()); }, "GET",
            "payment_methods", "", "" },
        OrderCallCase { "note values",
            [](OrderService &s) { return dropResult(s.getNoteValues()); }, "GET", "note_values", "",
            "" },
        OrderCallCase { "status filters",
            [](OrderService &s) { return dropResult(s.getStatusFilters()); }, "GET",
            "order_statuses_filters", "", "" }),
    testing_support::rowName);

// An order without an id is never confirmed against "orders/" (the collection): the call fails
// with a clear sentence before any request.
TEST_F(OrderServiceFixture, AnEmptyOrderIdSendsNothing)
{
    OrderService service = makeService();
    // Covers a null id and one made of spaces. The exception may come from the call or from
    // awaiting it, as both stand inside EXPECT_THROW.
    for (const QString &id : { QString(), QStringLiteral("  ") }) {
        EXPECT_THROW(awaitTask(service.confirm(id)), std::invalid_argument);
        EXPECT_THROW(awaitTask(service.getOrder(id)), std::invalid_argument);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
