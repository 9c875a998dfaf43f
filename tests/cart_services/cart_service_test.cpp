/*
 * Drives CartService against the fixture's fake server. A table pins the method, path and body
 * that the calls send, and the tests after it look at the way back: the cart read from an answer,
 * answers that must fail, and a refusal handed to the caller. Routes are registered by method and
 * path before a call is awaited, and a later registration for the same route takes the place of
 * the earlier one.
 */
#include "server/cart_service.h"

#include "server/app_http_exception.h"
#include "server/dto/requests/cart_requests.h"
#include "server/dto/requests/patch_cart_request.h"
#include "server/json/json_errors.h"

#include "cart_answers.h"
#include "row_name.h"

namespace {

using namespace cart_test;
using namespace std::chrono_literals;

using CartCallCase = http_test::ServiceCallCase<CartService>;

class CartCallsTest : public HttpFixture, public ::testing::WithParamInterface<CartCallCase>
{
};

TEST_P(CartCallsTest, SendsTheExpectedRequest)
{
    const CartCallCase &c = GetParam();
    // The path is answered for all four methods, so a call that uses the wrong one still gets a
    // cart, and the comparison of the sent request is what reports the mistake.
    for (const QByteArray method : { "GET", "POST", "PATCH", "DELETE" }) {
        server.on(method, QStringLiteral("/api/v3/") + c.path, FakeResponse::json(kCartAnswer));
    }
    CartService service(sharedHttp());
    awaitTask(c.call(service), 10s);
    http_test::expectSentRequest(server, c);
}

// Covers the three forms an option can take. Without a quantity the key is left out, as in
// {"id":5}; a given quantity is sent as it is, as in {"id":6,"quantity":3}; and a removed option
// is sent with quantity -1.
AddProductRequest pizzaWithOptions(bool isAttribute)
{
    AddProductRequest r;
    r.orderType = OrderType::delivery;
    r.itemId = QStringLiteral("17");
    r.isAttribute = isAttribute;
    r.quantity = 2;
    r.options = { { 5, std::nullopt }, { 6, 3 }, AddProductOptionRequest::removed(7) };
    return r;
}

// The options are left empty on purpose: they still go out as an empty list. isAttribute picks the
// prefix of the product id, so "17" becomes pa_17 when it is true and p_17 when it is false.
AddProductRequest plain(QString itemId, bool isAttribute)
{
    AddProductRequest r;
    r.orderType = OrderType::collection;
    r.itemId = std::move(itemId);
    r.isAttribute = isAttribute;
    r.quantity = 2;
    return r;
}

// Without a product the order_product key is left out of the body. With a product whose note is
// missing, the key is sent with "note":null, which is a different request: it clears the note.
UpdateCartItemRequest quantityChange(std::optional<OrderProductRequest> product)
{
    UpdateCartItemRequest r;
    r.quantity = 3;
    r.orderProduct = std::move(product);
    return r;
}

PatchCartRequest everyCartKey()
{
    PatchCartAddressRequest address;
    address.line1 = QStringLiteral("1 Mill Lane");
    // A null QString that has been set goes out as "", unlike a field never set, such as lat here,
    // which goes out as null.
    address.line2 = QString();
    address.city = QStringLiteral("Leeds");
    address.postcode = QStringLiteral("LS1 4AP");
    PatchCartRequest r;
    // The order of these calls is the order of the keys in the body. The "patch every key" row
    // compares against that text, so moving a call here means moving its key there.
    r.withCustomerId(QStringLiteral("c-9"))
        .withOrderType(OrderType::delivery)
        .withTableId(QStringLiteral("t4"))
        .withDueTime(QDateTime(QDate(2024, 5, 1), QTime(18, 30), Qt::LocalTime))
        .withAddress(address)
        .withOrderSourceCode(QStringLiteral("phone"))
        .withCoupon(QStringLiteral("SAVE10"));
    return r;
}

// Paths are written as they go over the wire. Several ids hold characters with a meaning in a URL,
// and each must stay inside its own path segment: "4/2?x" becomes 4%2F2%3Fx, so the slash starts
// no new segment and the question mark starts no query.
INSTANTIATE_TEST_SUITE_P(Table, CartCallsTest,
    ::testing::Values(
        CartCallCase { "create",
            [](CartService &s) { return dropResult(s.create({ QStringLiteral("take_away") })); },
            "POST", "carts", "", R"({"order":{"order_type_code":"take_away"}})" },
        CartCallCase { "re-read",
            [](CartService &s) { return dropResult(s.get(QStringLiteral("42"))); }, "GET",
            "orders/42", "", "" },
        CartCallCase { "re-read with an odd id",
            [](CartService &s) { return dropResult(s.get(QStringLiteral("4/2?x"))); }, "GET",
            "orders/4%2F2%3Fx", "", "" },
        CartCallCase { "add without a cart makes one",
            [](CartService &s) {
                // With no cart id the path has no id segment either: the line is posted to
                // carts/items, where the next row posts to carts/42/items.
                return dropResult(s.add(std::nullopt, plain(QStringLiteral("17"), true)));
            },
            "POST", "carts/items", "",
            R"({"cart_item":{"order_type":"collection","product_id":"pa_17","quantity":2,"options":[]}})" },
        CartCallCase { "add a plain product",
            [](CartService &s) {
                return dropResult(s.add(QStringLiteral("42"), plain(QStringLiteral("17"), false)));
            },
            "POST", "carts/42/items", "",
            R"({"cart_item":{"order_type":"collection","product_id":"p_17","quantity":2,"options":[]}})" },
        CartCallCase { "add with options, one taken off",
            [](CartService &s) {
                return dropResult(s.add(QStringLiteral("4 2"), pizzaWithOptions(true)));
            },
            "POST", "carts/4%202/items", "",
            R"({"cart_item":{"order_type":"delivery","product_id":"pa_17","quantity":2,"options":[{"id":5},{"id":6,"quantity":3},{"id":7,"quantity":-1}]}})" },
        CartCallCase { "quantity only",
            [](CartService &s) {
                return dropResult(s.updateItem(
                    QStringLiteral("42"), QStringLiteral("ci1"), quantityChange(std::nullopt)));
            },
            "PATCH", "carts/42/items/ci1", "", R"({"cart_item":{"quantity":3}})" },
        CartCallCase { "note cleared",
            [](CartService &s) {
                return dropResult(s.updateItem(QStringLiteral("42"), QStringLiteral("ci1"),
                    quantityChange(OrderProductRequest { 9, std::nullopt })));
            },
            "PATCH", "carts/42/items/ci1", "",
            R"({"cart_item":{"quantity":3,"order_product":{"id":9,"note":null}}})" },
        CartCallCase { "note written",
            [](CartService &s) {
                // Two kinds of escaping in one row: the slash in the line id is percent-encoded
                // for the path, while the quotes in the note are escaped for JSON.
                return dropResult(s.updateItem(QStringLiteral("42"), QStringLiteral("c/1"),
                    quantityChange(OrderProductRequest { 9, QStringLiteral("No \"onion\"") })));
            },
            "PATCH", "carts/42/items/c%2F1", "",
            R"({"cart_item":{"quantity":3,"order_product":{"id":9,"note":"No \"onion\""}}})" },
        CartCallCase { "remove a line",
            [](CartService &s) {
                // The removal is a DELETE that carries a body: the order type travels in it, not
                // in the path or the query.
                return dropResult(s.removeItem(
                    QStringLiteral("42"), QStringLiteral("ci1&x"), { OrderType::tableOrder }));
            },
            "DELETE", "carts/42/items/ci1%26x", "",
            R"({"cart_item":{"order_type":"table_order"}})" },
        CartCallCase { "patch every key",
            [](CartService &s) {
                return dropResult(s.patchCart(QStringLiteral("42"), everyCartKey()));
            },
            "PATCH", "carts/42", "",
            R"({"order":{"customer_id":"c-9","order_type_code":"delivery","table_id":"t4","due_time":"2024-05-01T18:30:00.000","address_attributes":{"lat":null,"lng":null,"line1":"1 Mill Lane","line2":"","city":"Leeds","post_code":"LS1 4AP"},"order_source_code":"phone","coupon":"SAVE10"}})" },
        CartCallCase { "patch with nothing set",
            [](CartService &s) { return dropResult(s.patchCart(QStringLiteral("42"), {})); },
            "PATCH", "carts/42", "", R"({"order":{}})" }),
    testing_support::rowName);

class CartServiceTest : public HttpFixture
{
protected:
    CartService service { sharedHttp() };
};

TEST_F(CartServiceTest, ReadsTheCartFromEveryAnswer)
{
    for (const QByteArray method : { "GET", "POST", "PATCH", "DELETE" }) {
        server.on(method, "/api/v3/orders/42", FakeResponse::json(kCartAnswer));
        server.on(method, "/api/v3/carts", FakeResponse::json(kCartAnswer));
        server.on(method, "/api/v3/carts/42", FakeResponse::json(kCartAnswer));
        server.on(method, "/api/v3/carts/items", FakeResponse::json(kCartAnswer));
        server.on(method, "/api/v3/carts/42/items/ci1", FakeResponse::json(kCartAnswer));
    }
    // The calls are stored as functions, so a request starts only when the loop below invokes it,
    // and each one is awaited before the next starts.
    const std::vector<std::function<QCoro::Task<Order>()>> calls = {
        [&] { return service.create({ QStringLiteral("collection") }); },
        [&] { return service.get(QStringLiteral("42")); },
        [&] { return service.add(std::nullopt, plain(QStringLiteral("1"), false)); },
        [&] { return service.updateItem(QStringLiteral("42"), QStringLiteral("ci1"), {}); },
        [&] { return service.removeItem(QStringLiteral("42"), QStringLiteral("ci1"), {}); },
        [&] { return service.patchCart(QStringLiteral("42"), {}); },
    };
    // The routes all give the same cart, so whichever call fetched it must read order 42, of type
    // collection, with the single line ci1 and quantity 2.
    for (const auto &call : calls) {
        const Order cart = awaitTask(call());
        EXPECT_EQ(cart.id, QStringLiteral("42"));
        EXPECT_EQ(cart.orderType, OrderType::collection);
        // The lines are optional in an Order. Stopping here keeps the checks below from reading a
        // list that is not there.
        ASSERT_TRUE(cart.cartItems);
        ASSERT_EQ(cart.cartItems->size(), 1);
        EXPECT_EQ(cart.cartItems->at(0).id, QStringLiteral("ci1"));
        EXPECT_EQ(cart.cartItems->at(0).quantity, 2);
    }
}

// Upsell offers are not shown on the till: whatever shape they come in, the cart still arrives.
TEST_F(CartServiceTest, UpsellDataNeverFailsTheCart)
{
    // The first answer has upsell settings of the wrong types. The second has a number where meta
    // should be an object, and a suggestion that points to a product not in "included".
    const char *const answers[] = {
        R"({"data":{"id":"42","type":"order","attributes":{"created_at":"2024-05-01T10:00:00Z"},"relationships":{}},
            "meta":{"upsell_platform_config":"odd","upsell_impression_id":7}})",
        R"({"data":{"id":"42","type":"order","attributes":{"created_at":"2024-05-01T10:00:00Z"},"relationships":{}},
            "meta":7,
            "included":[{"id":"u1","type":"upsell_suggestion","attributes":{"position":1},
              "relationships":{"product":{"data":{"type":"product","id":"missing"}}}}]})",
    };
    for (const char *answer : answers) {
        server.on("GET", "/api/v3/orders/42", FakeResponse::json(answer));
        EXPECT_EQ(awaitTask(service.get(QStringLiteral("42"))).id, QStringLiteral("42")) << answer;
    }
}

TEST_F(CartServiceTest, AnswersOfTheWrongShapeFailTheCall)
{
    // The first three have no usable "data" object: it is null, absent or a list. The next two are
    // a list at the top level and text that is not JSON at all.
    const char *const answers[] = {
        R"({"data":null})",
        R"({})",
        R"({"data":[]})",
        R"(["data"])",
        R"(not json)",
        // "included" must be a list.
        R"({"data":{"id":"42","type":"order","attributes":{"created_at":"2024-05-01T10:00:00Z"},"relationships":{}},"included":{}})",
        // Not an order.
        R"({"data":{"id":"42","type":"customer","attributes":{},"relationships":{}}})",
    };
    for (const char *answer : answers) {
        server.on("PATCH", "/api/v3/carts/42", FakeResponse::json(answer));
        EXPECT_NE(failureOf(service.patchCart(QStringLiteral("42"), {})), nullptr) << answer;
    }

    // An order type the terminal cannot name is kept as sent: the cart is not lost over it.
    server.on("PATCH", "/api/v3/carts/42",
        FakeResponse::json(
            R"({"data":{"id":"42","type":"order","attributes":{"created_at":"2024-05-01T10:00:00Z","order_type_code":"drone"},"relationships":{}}})"));
    // The same call that failed above succeeds here: an unknown code is an open value, not a wrong
    // shape. The order type is present and gives back "drone" as its code.
    const Order cart = awaitTask(service.patchCart(QStringLiteral("42"), {}));
    ASSERT_TRUE(cart.orderType);
    EXPECT_EQ(cart.orderType->code(), QStringLiteral("drone"));
}

// A refused edit reaches the caller as the transport's failure, unchanged.
TEST_F(CartServiceTest, ARefusedEditReachesTheCaller)
{
    server.on("POST", "/api/v3/carts/42/items",
        FakeResponse::json(R"({"success":false,"message":"Product is sold out"})", 422));
    const auto failure
        = failureOf(service.add(QStringLiteral("42"), plain(QStringLiteral("17"), false)));
    ASSERT_NE(failure, nullptr);
    // A failure alone would not be enough: a reading error is one too. The type shows that the
    // failure came from the HTTP layer.
    EXPECT_TRUE(http_test::as<AppHttpException>(failure).has_value());
    // The refused add goes out once and is not tried again.
    EXPECT_EQ(server.requestCount(), 1);
}

} // namespace
