/*
 * Checks how HttpService turns an answer, or the lack of one, into a result or a typed exception,
 * and when it reports the failure. A test sets up routes on the fixture's fake server, makes a
 * call, and passes the raised exception to describe, which reduces it to a kind and a message that
 * can be compared. The fixture's reports list shows whether a failure was also reported. Other
 * tests read the request the server received, to check the address, query and body that were sent.
 */
#include "http_fixture.h"

#include "server/app_http_exception.h"
#include "server/http_client_error.h"
#include "server/json/json_write.h"
#include "server/json/server_document.h"

#include "row_name.h"

#include <QTcpServer>

#include <typeinfo>

namespace http_test {
namespace {

class HttpServiceTest : public HttpFixture
{
};

// The failure a call raised: its class and the sentence staff see.
struct Raised
{
    QString kind;
    QString message;
};

// Rethrows the stored exception so that the catch clauses can sort it by type. The pointer must
// not be null, because std::rethrow_exception needs a real exception. The clauses are tried from
// top to bottom, so the one for std::exception has to stay last: placed earlier, it would take the
// classes derived from it. An exception that matches no clause leaves the function.
Raised describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UnauthorizedException &e) {
        // The suffix keeps two cases apart that share a class: a 401 with {"error":"Key revoked"}
        // gives "Unauthorized(server)", a 401 with an empty object gives plain "Unauthorized".
        return { e.fromServer() ? "Unauthorized(server)" : "Unauthorized", e.message() };
    } catch (const ApiException &e) {
        // A failing status such as 409 gives "Api(transport)"; a 200 answer whose body says
        // success is false gives "Api".
        return { e.transportError() ? "Api(transport)" : "Api", e.message() };
    } catch (const ForbiddenException &e) {
        return { "Forbidden", e.message() };
    } catch (const NotFoundException &e) {
        return { "NotFound", e.message() };
    } catch (const ValidationException &e) {
        return { "Validation", e.message() };
    } catch (const ServerException &e) {
        return { "Server", e.message() };
    } catch (const NetworkException &e) {
        return { "Network", e.message() };
    } catch (const IgnoredError &) {
        return { "Ignored", {} };
    } catch (const NonIgnoredError &) {
        return { "NonIgnored", {} };
    } catch (const std::exception &e) {
        return { "other", QString::fromUtf8(e.what()) };
    }
}

// One row of the status table: the answer the fake server gives, then the failure the call must
// raise for it.
struct StatusCase
{
    const char *name;
    int status;
    const char *body;
    const char *kind;
    const char *message;
    const char *reportedAs; // last fingerprint element, or nullptr when not reported
};

// GoogleTest finds this function by argument lookup and uses it to show the row when a test fails,
// in place of a dump of its bytes.
void PrintTo(const StatusCase &c, std::ostream *os)
{
    *os << c.name << ": " << c.status << ' ' << c.body;
}

class StatusMapping : public HttpFixture, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(StatusMapping, MapsTheAnswerToItsFailure)
{
    const StatusCase c = GetParam();
    // The route is registered without the query the call adds. The url check further down expects
    // "orders/77", so page=2 must not reach the report.
    server.on("GET", "/api/v3/orders/77", FakeResponse::json(QByteArray(c.body), c.status));
    const Raised raised
        = describe(failureOf(http->get(ApiPath("orders/77").withQuery("page", "2"))));
    EXPECT_EQ(raised.kind, QString::fromLatin1(c.kind));
    EXPECT_EQ(raised.message, QString::fromUtf8(c.message));
    if (c.reportedAs) {
        // An ASSERT ends the test here when the count is wrong, so reports[0] is not read from an
        // empty list.
        ASSERT_EQ(reports.size(), 1u);
        // The fingerprint holds the grouped path, "orders/:id", so the same failure on different
        // orders falls into one group. The context keeps the real number, which tells which order
        // it was.
        EXPECT_EQ(reports[0].fingerprint,
            QStringList({ "http_service", "transport_failure", "orders/:id", c.reportedAs }));
        EXPECT_EQ(reports[0].context.value("url"), QStringLiteral("orders/77"));
        EXPECT_EQ(reports[0].context.value("status_code").toInt(), c.status);
        EXPECT_EQ(reports[0].context.value("location"), QStringLiteral("HttpService._runApi"));
    } else {
        EXPECT_TRUE(reports.empty());
    }
    // A failed call must leave the client's in-flight count at zero, just as a finished one does.
    EXPECT_EQ(client->inFlightCount(), 0);
}

// In these rows a status from 400 to 422 raises without a report, while 500, 502 and 503 are
// reported with the status as last element. A text from the server wins over the fixed sentence,
// and several messages are joined with a comma: "Till closed, Open a shift". For 422 it matters
// that "errors" is present, not that it holds something: an empty list gives "[]", a missing one
// "Validation failed".
INSTANTIATE_TEST_SUITE_P(HttpService, StatusMapping,
    ::testing::Values(StatusCase { "unauthorized", 401, "{}", "Unauthorized",
                          "Your session has expired. Please sign in again.", nullptr },
        StatusCase { "unauthorized_with_the_server_text", 401, R"({"error":"Key revoked"})",
            "Unauthorized(server)", "Key revoked", nullptr },
        StatusCase { "forbidden", 403, "{}", "Forbidden",
            "You don't have permission to do that. Ask a manager.", nullptr },
        StatusCase { "not_found", 404, "{}", "NotFound",
            "We couldn't find what you were looking for. Try again.", nullptr },
        StatusCase {
            "invalid_without_errors", 422, "{}", "Validation", "Validation failed", nullptr },
        StatusCase { "invalid_with_an_error_map", 422, R"({"errors":{"name":["is blank"]}})",
            "Validation", "{name: [is blank]}", nullptr },
        StatusCase { "invalid_with_an_empty_error_list", 422, R"({"errors":[]})", "Validation",
            "[]", nullptr },
        StatusCase { "bad_request_with_the_server_text", 400, R"({"error":"Amount is missing"})",
            "Api(transport)", "Amount is missing", nullptr },
        StatusCase { "conflict_with_messages", 409,
            R"({"messages":["Till closed","Open a shift"]})", "Api(transport)",
            "Till closed, Open a shift", nullptr },
        StatusCase { "server_error", 500, "{}", "Server",
            "A server error occurred. Please try again later.", "500" },
        StatusCase { "bad_gateway_page", 502, "<html>Bad gateway</html>", "Api(transport)",
            "Something went wrong. Try again, or contact support if it keeps happening.", "502" },
        StatusCase { "unavailable_with_the_server_text", 503, R"({"error":"Maintenance"})",
            "Api(transport)", "Maintenance", "503" }),
    testing_support::rowName);

TEST_F(HttpServiceTest, ASuccessFalseAnswerRaisesApiExceptionWithOneReport)
{
    server.on("POST", "/api/v3/orders/12/confirm",
        FakeResponse::json(R"({"success":false,"messages":["Order locked","Try later"]})"));
    const Raised raised
        = describe(failureOf(http->post(ApiPath("orders/12/confirm"), Json::object())));
    EXPECT_EQ(raised.kind, QStringLiteral("Api"));
    EXPECT_EQ(raised.message, QStringLiteral("Order locked, Try later"));
    ASSERT_EQ(reports.size(), 1u);
    // The fingerprint has no status element here: the status is 200, and the kind of failure is
    // named by "success_false_envelope".
    EXPECT_EQ(reports[0].fingerprint,
        QStringList({ "http_service", "success_false_envelope", "orders/:id/confirm" }));
    EXPECT_EQ(
        reports[0].context.value("api_error_message"), QStringLiteral("Order locked, Try later"));
    EXPECT_EQ(reports[0].context.value("location"),
        QStringLiteral("HttpService._runApi.successFalseEnvelope"));
    EXPECT_EQ(reports[0].context.value("status_code").toInt(), 200);
    // The reported error is not the text shown to staff: it names the grouped path, which the
    // raised message checked above does not.
    EXPECT_TRUE(QString::fromUtf8(describe(reports[0].error).message.toUtf8())
                    .contains(QStringLiteral("orders/:id/confirm")));
}

TEST_F(HttpServiceTest, TheStoreDisabledAnswerRaisesWithoutAReport)
{
    // The body differs from an ordinary success-false answer by "store_enabled": false. That still
    // raises with the server's message but must leave the reports empty.
    server.on("GET", "/api/v3/orders",
        FakeResponse::json(
            R"({"success":false,"store_enabled":false,"messages":["Account suspended"]})"));
    const Raised raised = describe(failureOf(http->get(ApiPath("orders"))));
    EXPECT_EQ(raised.kind, QStringLiteral("Api"));
    EXPECT_EQ(raised.message, QStringLiteral("Account suspended"));
    EXPECT_TRUE(reports.empty());
}

TEST_F(HttpServiceTest, OnlyTheJsonValueFalseCountsAsFailure)
{
    // The bodies come close to a failure without being one: null, the string "false", no such key,
    // and the key inside an array where the top level is not an object.
    for (const char *body : { R"({"success":null,"data":1})", R"({"success":"false"})",
             R"({"data":[]})", R"([{"success":false}])", R"({"success":true})" }) {
        server.on("GET", "/api/v3/orders", FakeResponse::json(QByteArray(body)));
        const ApiAnswer answer = testing_support::awaitTask(http->get(ApiPath("orders")));
        EXPECT_TRUE(answer.isJson()) << body;
        // The bytes must come back exactly as sent, not parsed and written again.
        EXPECT_EQ(answer.body(), QByteArray(body));
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(HttpServiceTest, AnAnswerThatIsNotJsonComesBackAsText)
{
    server.on("GET", "/api/v3/ping", FakeResponse::text("pong", 200, "text/plain"));
    const ApiAnswer answer = testing_support::awaitTask(http->get(ApiPath("ping")));
    EXPECT_FALSE(answer.isJson());
    EXPECT_EQ(answer.text(), QStringLiteral("pong"));
}

TEST_F(HttpServiceTest, BuildsTheAddressUnderTheApiRootWithoutEncodingTwice)
{
    server.on("GET", "/new_api_v2/action_cable_notifications/a%2Fb", FakeResponse::json("{}"));
    server.on("GET", "/api/v3/orders", FakeResponse::json("{}"));
    server.on("POST", "/api/v3/customers/c%20d", FakeResponse::json("{}"));
    server.on("DELETE", "/api/v3/carts/5", FakeResponse::empty());

    // The slash belongs to the value and not to the path, so it is sent as %2F; encoding it a
    // second time would give %252F. The newApi option changes the root from /api/v3 to
    // /new_api_v2.
    testing_support::awaitTask(http->get(
        ApiPath("action_cable_notifications", QStringLiteral("a/b")), { .newApi = true }));
    EXPECT_EQ(
        server.lastRequest().path, QStringLiteral("/new_api_v2/action_cable_notifications/a%2Fb"));

    // The "&" inside the value has to become %26, or the server would read "co" as a parameter of
    // its own. The brackets in the name stay as they are.
    testing_support::awaitTask(http->get(ApiPath("orders")
                                             .withQuery("order_type[]", "pickup")
                                             .withQuery("search", QStringLiteral("café&co"))));
    auto sent = server.lastRequest();
    EXPECT_EQ(sent.path, QStringLiteral("/api/v3/orders"));
    EXPECT_EQ(sent.query, QStringLiteral("order_type[]=pickup&search=caf%C3%A9%26co"));
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_TRUE(sent.body.isEmpty());

    Json body;
    body["customer"]["name"] = "Ana";
    // The total must arrive as 12.0 and not as 12: the body is compared byte by byte.
    body["customer"]["total"] = 12.0;
    testing_support::awaitTask(http->post(ApiPath("customers", QStringLiteral("c d")), body));
    sent = server.lastRequest();
    EXPECT_EQ(sent.method, QByteArray("POST"));
    EXPECT_EQ(sent.body, QByteArray(R"({"customer":{"name":"Ana","total":12.0}})"));

    Json removal;
    removal["cart_item_id"] = 9;
    // A DELETE may carry a body too, and the server's empty answer to it counts as success.
    testing_support::awaitTask(http->del(ApiPath("carts/5"), removal));
    sent = server.lastRequest();
    EXPECT_EQ(sent.method, QByteArray("DELETE"));
    EXPECT_EQ(sent.body, QByteArray(R"({"cart_item_id":9})"));
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
}

TEST_F(HttpServiceTest, StallsAndBrokenConnectionsMapToTheConnectionTexts)
{
    // Two texts split the four failures below: a stalled answer and a refused connection give this
    // one, while a connection that is reset or cut off during the request gives the other.
    const QString connection
        = QStringLiteral("Connection error. Please check your internet and try again.");
    const QString interrupted
        = QStringLiteral("Network connection was interrupted. Please try again.");
    server.on("GET", "/api/v3/stall", FakeResponse::stall());
    server.on("GET", "/api/v3/reset", FakeResponse::reset());
    server.on("GET", "/api/v3/cut", FakeResponse::cutOff());

    // The short limit applies to the stalled call only, so the test need not sit out the usual
    // one. It is switched back before the later calls, which must fail by the broken connection
    // and not by running out of time.
    setShortAnswerLimit(true);
    Raised raised = describe(failureOf(http->get(ApiPath("stall"))));
    setShortAnswerLimit(false);
    EXPECT_EQ(raised.kind, QStringLiteral("Network"));
    EXPECT_EQ(raised.message, connection);
    raised = describe(failureOf(http->get(ApiPath("reset"))));
    EXPECT_EQ(raised.kind, QStringLiteral("Network"));
    EXPECT_EQ(raised.message, interrupted);
    raised = describe(failureOf(http->get(ApiPath("cut"))));
    EXPECT_EQ(raised.kind, QStringLiteral("Network"));
    EXPECT_EQ(raised.message, interrupted);

    // Nobody listens: no connection.
    QTcpServer closed;
    // Listening without naming a port lets the system choose a free one. Closing the server right
    // after leaves a port number on which a connection is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    HttpService nowhere(client, QStringLiteral("http://127.0.0.1:%1/").arg(port), {});
    raised = describe(failureOf(nowhere.get(ApiPath("orders"))));
    EXPECT_EQ(raised.kind, QStringLiteral("Network"));
    EXPECT_EQ(raised.message, connection);

    EXPECT_TRUE(reports.empty()); // connection failures are not server failures
    EXPECT_EQ(client->inFlightCount(), 0);
}

TEST_F(HttpServiceTest, ACancelledCallIsReportedAndWrappedByItsIgnoreChoice)
{
    // A request hook that gives up stands in for a request its owner cancelled.
    class Cancelling : public HttpInterceptor
    {
    public:
        // The request comes by reference, so the cancelled token set here is the one the client
        // finds on it. Returning std::nullopt supplies no response in the server's place.
        QCoro::Task<std::optional<HttpResponse>> onRequest(HttpClient &, HttpRequest &r) override
        {
            r.cancelToken = std::make_shared<HttpCancelToken>();
            r.cancelToken->cancel();
            co_return std::nullopt;
        }
    };
    client->appendInterceptor(std::make_shared<Cancelling>());
    const std::exception_ptr failure = failureOf(http->get(ApiPath("orders/5")));
    EXPECT_EQ(describe(failure).kind, QStringLiteral("NonIgnored"));
    // The option changes only the class of the wrapping exception. Two reports are expected below,
    // so the ignored failure is reported as well.
    const std::exception_ptr ignored
        = failureOf(http->get(ApiPath("orders/5"), { .ignoreError = true }));
    EXPECT_EQ(describe(ignored).kind, QStringLiteral("Ignored"));
    // Whether a request given up on went out is not known: wrapped, it keeps that outcome.
    EXPECT_EQ(callOutcome(failure), CallOutcome::unknown);
    EXPECT_EQ(callOutcome(ignored), CallOutcome::unknown);
    ASSERT_EQ(reports.size(), 2u);
    // There was no answer, so "none" stands where a status such as "500" would be.
    EXPECT_EQ(reports[0].fingerprint.last(), QStringLiteral("none"));
    // The cancelled token was noticed before anything was sent, yet the outcome above is still
    // unknown.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(client->inFlightCount(), 0);
}

TEST_F(HttpServiceTest, AnAnswerReadsAsAServerDocument)
{
    server.on("GET", "/api/v3/store",
        FakeResponse::json(R"({"data":{"type":"store","id":"4","attributes":{}},"included":[]})"));
    ApiAnswer answer = testing_support::awaitTask(http->get(ApiPath("store")));
    // document() is called on the moved answer, so the answer must not be used after this line.
    const ServerDocument document = std::move(answer).document();
    EXPECT_EQ(document.resource().id().text(), QStringLiteral("4"));
}

TEST_F(HttpServiceTest, AWriteIsSentOnceEvenWhenTheConnectionDropsBeforeTheAnswer)
{
    server.on("POST", "/api/v3/orders/12/confirm", FakeResponse::reset());
    const Raised raised
        = describe(failureOf(http->post(ApiPath("orders/12/confirm"), Json::object())));
    EXPECT_EQ(raised.kind, QStringLiteral("Network"));
    EXPECT_EQ(
        raised.message, QStringLiteral("Network connection was interrupted. Please try again."));
    // The server had the request before the connection broke, so the caller cannot tell whether
    // the confirmation took effect. Exactly one recorded request shows that the client did not
    // send it again by itself, which could have confirmed the order twice.
    EXPECT_EQ(server.requestsTo("POST", QStringLiteral("/api/v3/orders/12/confirm")).size(), 1);
    EXPECT_EQ(client->inFlightCount(), 0);
}
} // namespace
} // namespace http_test
