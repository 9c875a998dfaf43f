/*
 * Checks the request that each card service call sends: method, path, query and body. Each table
 * row holds a call and the request expected from it, and a single test body runs them all. The
 * fake server answers every route with something the call can parse, so a row fails over its
 * request and not over its answer. What the services make of the answers is not checked here.
 */
#include "server/dto/requests/create_payment_intent_request.h"
#include "server/stripe_service.h"
#include "services/stripe_terminal_reader_service.h"

#include "row_name.h"
#include "service_call_case.h"

namespace {

using namespace http_test;
using testing_support::awaitTask;

// Both card services take the same transport; one row calls either.
struct CardServices
{
    StripeTerminalReaderService readers;
    StripeService stripe;
};

using CardCallCase = http_test::ServiceCallCase<CardServices>;

// The answers below hold just enough for each call to parse its result.
constexpr const char *kStatusAnswer
    = R"({"data":{"action":{"status":"in_progress"},"payment_intent":{"id":"pi_1","status":"requires_payment_method"},"order":{"id":1234,"payment_status":"unpaid"}}})";
constexpr const char *kCollectAnswer = R"({"data":{"payment_intent_id":"pi_1"}})";
constexpr const char *kIntentAnswer
    = R"({"payment_intent":{"object":"payment_intent","id":"pi_9","client_secret":"pi_9_secret"}})";
constexpr const char *kLocationAnswer = R"({"data":{"type":"stripe_location","id":"tml_1"}})";

class CardCallsTest : public HttpFixture, public ::testing::WithParamInterface<CardCallCase>
{
};

TEST_P(CardCallsTest, SendsTheExpectedRequest)
{
    const CardCallCase &c = GetParam();
    // The row's own path is registered first, with answers that fit status and collect. The fixed
    // routes after it replace that answer where the paths are equal: the reader list, for example,
    // needs a list and could not be read from the status object.
    server.on("GET", QStringLiteral("/api/v3/") + c.path, FakeResponse::json(kStatusAnswer));
    server.on("GET", "/api/v3/stripe/terminal_readers", FakeResponse::json(R"({"data":[]})"));
    server.on("POST", QStringLiteral("/api/v3/") + c.path, FakeResponse::json(kCollectAnswer));
    server.on("POST", "/api/v3/stripe/payment_intent", FakeResponse::json(kIntentAnswer));
    server.on("GET", "/api/v3/stripe/locations", FakeResponse::json(kLocationAnswer));
    CardServices services { StripeTerminalReaderService(sharedHttp()),
        StripeService(sharedHttp()) };
    // The call must finish before the request is compared. The limit keeps a call that never
    // completes from hanging the run.
    awaitTask(c.call(services), 10s);
    http_test::expectSentRequest(server, c);
}

CreatePaymentIntentRequest intentFor(std::optional<QString> customerId)
{
    CreatePaymentIntentRequest r;
    r.withTerminalPayment()
        .withOrderId(QStringLiteral("1234"))
        .withStoreId(QStringLiteral("3"))
        .withAmount(12.5);
    // The customer is set only when there is one, because the row without a customer expects the
    // key to be absent, not null or empty.
    if (customerId) {
        r.withCustomerId(*customerId);
    }
    return r;
}

// After the name and the call, the columns are the method, path, query and body. dropResult() lets
// calls with different result types share one column type.
INSTANTIATE_TEST_SUITE_P(Table, CardCallsTest,
    ::testing::Values(CardCallCase { "readers",
                          [](CardServices &s) { return dropResult(s.readers.getReaders()); }, "GET",
                          "stripe/terminal_readers", "", "" },
        CardCallCase { "readers refreshed from the provider",
            [](CardServices &s) { return dropResult(s.readers.getReaders(true)); }, "GET",
            "stripe/terminal_readers", "sync=true", "" },
        CardCallCase { "status",
            [](CardServices &s) {
                return dropResult(s.readers.getStatus(QStringLiteral("tmr_1")));
            },
            "GET", "stripe/terminal_readers/tmr_1/status", "", "" },
        CardCallCase { "status of an odd id",
            [](CardServices &s) {
                // The id must stay a single path segment. Unescaped, its slash would add a segment
                // and its question mark would start a query, so they are sent as %2F and %3F.
                return dropResult(s.readers.getStatus(QStringLiteral("tmr/1?x=2")));
            },
            "GET", "stripe/terminal_readers/tmr%2F1%3Fx%3D2/status", "", "" },
        CardCallCase { "collect an amount",
            [](CardServices &s) {
                // A collect sends the amount as text with two decimals, "12.50", while the payment
                // intent below sends the number 12.5.
                return dropResult(
                    s.readers.collect(QStringLiteral("tmr_1"), QStringLiteral("1234"), 12.5));
            },
            "POST", "stripe/terminal_readers/tmr_1/collect", "",
            R"({"order_id":"1234","amount":"12.50"})" },
        CardCallCase { "collect a sum that is not exact in binary",
            [](CardServices &s) {
                // In binary floating point 0.1 + 0.2 is 0.30000000000000004; the request must
                // carry "0.30".
                return dropResult(
                    s.readers.collect(QStringLiteral("tmr_1"), QStringLiteral("1234"), 0.1 + 0.2));
            },
            "POST", "stripe/terminal_readers/tmr_1/collect", "",
            R"({"order_id":"1234","amount":"0.30"})" },
        CardCallCase { "collect the whole order",
            [](CardServices &s) {
                // No amount means that the key is left out, which asks for the whole order.
                return dropResult(s.readers.collect(
                    QStringLiteral("tmr_1"), QStringLiteral("1234"), std::nullopt));
            },
            "POST", "stripe/terminal_readers/tmr_1/collect", "", R"({"order_id":"1234"})" },
        CardCallCase { "cancel",
            [](CardServices &s) { return s.readers.cancel(QStringLiteral("tmr 1")); }, "POST",
            "stripe/terminal_readers/tmr%201/cancel", "", "{}" },
        CardCallCase { "payment intent without a customer",
            [](CardServices &s) {
                return dropResult(s.stripe.createPaymentIntent(intentFor(std::nullopt)));
            },
            "POST", "stripe/payment_intent", "",
            R"({"payment_intent":{"terminal_payment":true,"order_id":"1234","store_id":"3","amount":12.5}})" },
        CardCallCase { "payment intent with a customer",
            [](CardServices &s) {
                // Apart from the customer, this row equals the one above, so the two bodies differ
                // only by customer_id.
                return dropResult(s.stripe.createPaymentIntent(intentFor(QStringLiteral("c-9"))));
            },
            "POST", "stripe/payment_intent", "",
            R"({"payment_intent":{"terminal_payment":true,"order_id":"1234","store_id":"3","amount":12.5,"customer_id":"c-9"}})" },
        CardCallCase { "location",
            [](CardServices &s) { return dropResult(s.stripe.getLocation()); }, "GET",
            "stripe/locations", "", "" }),
    testing_support::rowName);

} // namespace
