/*
 * Drives DealService against the fake server: listing deals, reading the lines of one deal and
 * applying a filled deal to an order. A table pins the requests, and the later tests check how
 * answers are read. Reading is lenient about a single bad entry, which is dropped, and strict
 * about the structure around it, which fails the call. Applying returns a cart, so it shares its
 * answer with the cart tests.
 */
#include "server/deal_service.h"

#include "server/dto/requests/deal_request.h"

#include "cart_answers.h"
#include "record_cases.h"
#include "row_name.h"

namespace {

using namespace cart_test;
using namespace std::chrono_literals;

using DealCallCase = http_test::ServiceCallCase<DealService>;

// One line of each kind, because isAttribute picks the key the id is sent under: "201" goes out as
// product_id and "88" as product_attribute_id. The ids carry no prefix here, unlike those in the
// cart requests.
DealRequest filledDeal()
{
    DealLineRequest pizza;
    pizza.dealLineId = QStringLiteral("dl1");
    pizza.itemId = QStringLiteral("201");
    pizza.isAttribute = false;
    pizza.options = { { 5, std::nullopt }, AddProductOptionRequest::removed(6) };
    DealLineRequest drink;
    drink.dealLineId = QStringLiteral("dl2");
    drink.itemId = QStringLiteral("88");
    drink.isAttribute = true;
    DealRequest r;
    r.orderId = QStringLiteral("42");
    r.dealLines = QList<DealLineRequest> { pizza, drink };
    return r;
}

class DealCallsTest : public HttpFixture, public ::testing::WithParamInterface<DealCallCase>
{
};

TEST_P(DealCallsTest, SendsTheExpectedRequest)
{
    const DealCallCase &c = GetParam();
    server.on("GET", QStringLiteral("/api/v3/") + c.path,
        FakeResponse::json(testing_support::fixtureBytes(QStringLiteral("menu/deal.json"))));
    // This has to come after the registration above. For the "deals" row both name the same route,
    // and the list call needs "data" to be a list, while the deal fixture holds a single object
    // there.
    server.on("GET", "/api/v3/deals", FakeResponse::json(R"({"data":[]})"));
    server.on("POST", QStringLiteral("/api/v3/") + c.path, FakeResponse::json(kCartAnswer));
    DealService service(sharedHttp());
    awaitTask(c.call(service), 10s);
    http_test::expectSentRequest(server, c);
}

// A GET row expects an empty body. The apply rows name the deal in the path and the order in the
// body.
INSTANTIATE_TEST_SUITE_P(Table, DealCallsTest,
    ::testing::Values(
        DealCallCase { "deals", [](DealService &s) { return dropResult(s.getDeals()); }, "GET",
            "deals", "", "" },
        DealCallCase { "deal lines",
            [](DealService &s) { return dropResult(s.getDealLines(QStringLiteral("d1"))); }, "GET",
            "deals/d1/products", "", "" },
        DealCallCase { "deal lines with an odd id",
            [](DealService &s) { return dropResult(s.getDealLines(QStringLiteral("d/1?"))); },
            "GET", "deals/d%2F1%3F/products", "", "" },
        DealCallCase { "apply",
            [](DealService &s) {
                return dropResult(s.applyDeal(filledDeal(), QStringLiteral("7")));
            },
            "POST", "deals/7/apply", "",
            R"({"deal_application":{"order_id":"42","deal_lines":[)"
            R"({"deal_line_id":"dl1","product_id":"201","options":[{"id":5},{"id":6,"quantity":-1}]},)"
            R"({"deal_line_id":"dl2","product_attribute_id":"88","options":[]}]}})" },
        DealCallCase { "apply with no lines filled",
            [](DealService &s) {
                // The list is set but empty, which counts as a deal to apply and is sent as
                // "deal_lines":[]. A list never set is refused, as the last test shows.
                DealRequest r;
                r.orderId = QStringLiteral("42");
                r.dealLines = QList<DealLineRequest> {};
                return dropResult(s.applyDeal(r, QStringLiteral("7")));
            },
            "POST", "deals/7/apply", "",
            R"({"deal_application":{"order_id":"42","deal_lines":[]}})" }),
    testing_support::rowName);

class DealServiceTest : public HttpFixture
{
protected:
    DealService service { sharedHttp() };
};

TEST_F(DealServiceTest, ReadsDealsAndSkipsAnOddOne)
{
    // "included" plays no part in the deal list, even when it points nowhere useful.
    server.on("GET", "/api/v3/deals", FakeResponse::json(R"({"data":[
        {"id":"d1","type":"deal","attributes":{"name":"Family","description":"Two pizzas"}},
        {"id":"d2","type":"deal","attributes":{"name":7,"description":""}},
        {"id":"d3","type":"deal","attributes":{"name":"Lunch","description":"","code":"half_half"}}],
        "included":[{"id":"x","type":"deal_line","attributes":{}}]})"));
    const QList<Deal> deals = awaitTask(service.getDeals());
    // Three deals come in and two are kept: d2 has a number for a name and is dropped without
    // failing the call. The others keep their order, so d3 moves up to index 1.
    ASSERT_EQ(deals.size(), 2);
    EXPECT_EQ(deals.at(0).name, QStringLiteral("Family"));
    EXPECT_EQ(deals.at(1).id, QStringLiteral("d3"));
    EXPECT_EQ(deals.at(1).code, QStringLiteral("half_half"));
}

TEST_F(DealServiceTest, ReadsTheLinesOfTheDealsRelationship)
{
    server.on("GET", "/api/v3/deals/d1/products",
        FakeResponse::json(testing_support::fixtureBytes(QStringLiteral("menu/deal.json"))));
    const QList<DealLine> lines = awaitTask(service.getDealLines(QStringLiteral("d1")));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).id, QStringLiteral("dl1"));
    ASSERT_EQ(lines.at(0).products.size(), 2);
    EXPECT_EQ(lines.at(0).products.at(1).id, QStringLiteral("202"));
    EXPECT_EQ(lines.at(1).id, QStringLiteral("dl2"));

    // A line that is not included is left out; the others stay.
    Json answer = testing_support::fixtureJson(QStringLiteral("menu/deal.json"));
    // The reference is put first in the relationship and nothing is added to "included", so it
    // points nowhere. Being first, it also shows that a dangling entry does not stop the reading
    // of those after it: dl1 and dl2 remain, with dl1 at index 0.
    answer["data"]["relationships"]["deal_lines"]["data"].insert(
        answer["data"]["relationships"]["deal_lines"]["data"].begin(),
        Json { { "type", "deal_line" }, { "id", "gone" } });
    server.on("GET", "/api/v3/deals/d1/products", FakeResponse::json(answer.dump()));
    const QList<DealLine> kept = awaitTask(service.getDealLines(QStringLiteral("d1")));
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept.at(0).id, QStringLiteral("dl1"));
}

TEST_F(DealServiceTest, AnAnswerWithoutTheLinesFails)
{
    const Json deal = testing_support::fixtureJson(QStringLiteral("menu/deal.json"));
    // The first four answers each spoil the way from "data" down to the list of lines at a
    // different point; the last two have no deal object to start from. A missing list is an error
    // here, not a deal with no lines, unlike a single missing line, which is skipped.
    const std::string answers[] = {
        testing_support::changed(deal, { { "/data/relationships/deal_lines", nullptr } }).dump(),
        testing_support::changed(deal, { { "/data/relationships/deal_lines/data", nullptr } })
            .dump(),
        testing_support::changed(deal, { { "/data/relationships", nullptr } }).dump(),
        testing_support::changed(deal, { { "/data/relationships/deal_lines/data", "{}" } }).dump(),
        R"({"data":null})",
        R"({"data":[]})",
    };
    for (const std::string &answer : answers) {
        server.on("GET", "/api/v3/deals/d1/products", FakeResponse::json(answer));
        EXPECT_NE(failureOf(service.getDealLines(QStringLiteral("d1"))), nullptr) << answer;
    }
    // The deal list is held to the same rule: "data" has to be a list, so an object, null or a
    // missing key fails the call.
    for (const char *answer : { R"({"data":{}})", R"({"data":null})", R"({})" }) {
        server.on("GET", "/api/v3/deals", FakeResponse::json(answer));
        EXPECT_NE(failureOf(service.getDeals()), nullptr) << answer;
    }
}

TEST_F(DealServiceTest, ApplyingReadsTheCartAndNeedsLines)
{
    server.on("POST", "/api/v3/deals/7/apply", FakeResponse::json(kCartAnswer));
    const Order cart = awaitTask(service.applyDeal(filledDeal(), QStringLiteral("7")));
    EXPECT_EQ(cart.id, QStringLiteral("42"));
    ASSERT_TRUE(cart.cartItems);
    ASSERT_EQ(cart.cartItems->size(), 1);

    // A deal nobody started filling is never sent.
    DealRequest unfilled;
    // Only the order id is set. The lines stay unset, which is not the same as the empty list in
    // the table above.
    unfilled.orderId = QStringLiteral("42");
    // The apply at the top of this test has already been counted; without clearing it, the check
    // for zero requests would fail.
    server.clearRequests();
    EXPECT_NE(failureOf(service.applyDeal(unfilled, QStringLiteral("7"))), nullptr);
    EXPECT_EQ(server.requestCount(), 0);

    // These requests do go out, and it is the answer that fails: a list, null, or an object of
    // type "deal" where the cart must be an order.
    for (const char *answer : { R"({"data":[]})", R"({"data":null})",
             R"({"data":{"id":"42","type":"deal","attributes":{},"relationships":{}}})" }) {
        server.on("POST", "/api/v3/deals/7/apply", FakeResponse::json(answer));
        EXPECT_NE(failureOf(service.applyDeal(filledDeal(), QStringLiteral("7"))), nullptr)
            << answer;
    }
}

} // namespace
