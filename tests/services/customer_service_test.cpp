/*
 * Checks CustomerService from both sides. A table runs its calls against the fixture's HTTP server
 * and compares the method, path, query and body that were sent. The tests after it look at the way
 * back: how answers become customers and zones, which shapes fail the call, and which calls ask
 * for their errors to be ignored. The last one builds delivery paths directly, under a locale with
 * a decimal comma.
 */
#include "server/customer_service.h"

#include "server/app_http_exception.h"

#include "row_name.h"
#include "service_call_case.h"

#include <QLocale>

namespace {

using namespace http_test;
using testing_support::awaitTask;

constexpr const char *kCustomerAnswer
    = R"({"data":{"id":"5","type":"customer","attributes":{"first_name":"Ann","mobile":"07700900123"},"relationships":{}}})";
// Number 6 has a number where the first name should be text, so it cannot be read: three elements
// go in and two customers come out.
constexpr const char *kCustomerListAnswer = R"({"data":[
    {"id":"5","type":"customer","attributes":{"first_name":"Ann"},"relationships":{}},
    {"id":"6","type":"customer","attributes":{"first_name":7},"relationships":{}},
    {"id":"7","type":"customer","attributes":{"first_name":"Bo"},"relationships":{}}]})";

// Each coordinate can be left out on its own, since a half-filled position must be treated like
// none.
Address addressAt(std::optional<double> lat, std::optional<double> lng)
{
    Address a;
    a.lat = lat;
    a.lng = lng;
    return a;
}

using CallCase = http_test::ServiceCallCase<CustomerService>;

// HttpFixture already is a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second ::testing::Test base.
class CustomerCallsTest : public HttpFixture, public ::testing::WithParamInterface<CallCase>
{
};

TEST_P(CustomerCallsTest, SendsTheExpectedRequest)
{
    const CallCase &c = GetParam();
    // A customer for any other path; the list routes below replace it for theirs.
    server.on("GET", QStringLiteral("/api/v3/") + c.path, FakeResponse::json(kCustomerAnswer));
    server.on("POST", QStringLiteral("/api/v3/") + c.path, FakeResponse::json(kCustomerAnswer));
    server.on("PUT", QStringLiteral("/api/v3/") + c.path, FakeResponse::json(kCustomerAnswer));
    // These routes need a list under "data". With the single customer registered above,
    // getCustomers would fail before the request could be compared.
    server.on("GET", "/api/v3/customers", FakeResponse::json(R"({"data":[]})"));
    server.on("GET", "/api/v3/order_sources", FakeResponse::json(R"({"data":[]})"));
    server.on("POST", "/api/v3/address_lookup", FakeResponse::json(R"({"data":[]})"));
    // The zone check needs at least one element here, because an empty list makes the call fail.
    server.on("GET", "/api/v3/stores/delivery_info",
        FakeResponse::json(R"({"data":[{"id":"1","attributes":{"charge":"2.5"}}]})"));

    CustomerService service(sharedHttp());
    // The call has to finish before the request it sent can be examined.
    awaitTask(c.call(service), 10s);
    http_test::expectSentRequest(server, c);
}

CreateUpdateCustomerRequest someCustomerRequest()
{
    CreateUpdateCustomerRequest r;
    // The call to array() makes the outer braces a list. Its single element, made only of pairs
    // that begin with a string, becomes an object. It is set before the with... calls and
    // therefore comes first in the body.
    r.customer["addresses_attributes"] = nlohmann::ordered_json::array(
        { { { "line1", "1 Mill Lane" }, { "post_code", "LS1 4AP" } } });
    // The last name is set twice: the later value "Smythe" wins, but the key keeps its first
    // place, ahead of first_name, because ordered_json holds keys in the order of insertion. The
    // null home number is sent as an empty string and not left out.
    r.withLastName(QStringLiteral("Smith"))
        .withFirstName(QStringLiteral("Ann"))
        .withEmail(QStringLiteral("a@b.co"))
        .withMobile(QStringLiteral("07700 900123"))
        .withHome(QString())
        .withOther(QStringLiteral("x"))
        .withCompany(QStringLiteral("Mill & Co"))
        .withSpecialInstructions(QStringLiteral("Ring twice"))
        .withLastName(QStringLiteral("Smythe"));
    return r;
}

const char *const kCustomerRequestBody
    = R"({"customer":{"addresses_attributes":[{"line1":"1 Mill Lane","post_code":"LS1 4AP"}],"last_name":"Smythe","first_name":"Ann","email":"a@b.co","mobile":"07700 900123","home":"","other":"x","company_name":"Mill & Co","special_instructions":"Ring twice"}})";

// Each row gives the name, the call, then the method, path, query and body expected. A null search
// text leaves search_term out altogether. The id "a/b?c" must stay one path segment, so its slash
// and question mark are encoded as %2F and %3F. A request with nothing set still sends an empty
// "customer" object.
INSTANTIATE_TEST_SUITE_P(Table, CustomerCallsTest,
    ::testing::Values(
        CallCase { "search",
            [](CustomerService &s) {
                // Every character here that means something in a query has to be encoded. A bare &
                // or = would split the search into further parameters and a bare + could be read
                // as a space. The leading space is kept as %20, and é goes out as its two UTF-8
                // bytes, %C3%A9.
                return dropResult(s.getCustomers(QStringLiteral(" Ann&Bo=1 café+")));
            },
            "GET", "customers",
            "search_term=%20Ann%26Bo%3D1%20caf%C3%A9%2B&sort_order=desc&sort_attribute=updated_at",
            "" },
        CallCase { "list without search",
            [](CustomerService &s) { return dropResult(s.getCustomers(QString())); }, "GET",
            "customers", "sort_order=desc&sort_attribute=updated_at", "" },
        CallCase { "read",
            [](CustomerService &s) { return dropResult(s.getCustomer(QStringLiteral("5"))); },
            "GET", "customers/5", "", "" },
        CallCase { "read with an odd id",
            [](CustomerService &s) { return dropResult(s.getCustomer(QStringLiteral("a/b?c"))); },
            "GET", "customers/a%2Fb%3Fc", "", "" },
        CallCase { "create",
            [](CustomerService &s) { return dropResult(s.createCustomer(someCustomerRequest())); },
            "POST", "customers", "", kCustomerRequestBody },
        CallCase { "create with nothing set",
            [](CustomerService &s) { return dropResult(s.createCustomer({})); }, "POST",
            "customers", "", R"({"customer":{}})" },
        CallCase { "update",
            [](CustomerService &s) {
                // The same request as for "create" gives the same body; only the method and the
                // path differ.
                return dropResult(s.updateCustomer(QStringLiteral("5"), someCustomerRequest()));
            },
            "PUT", "customers/5", "", kCustomerRequestBody },
        CallCase { "order sources",
            [](CustomerService &s) { return dropResult(s.getOrderSources()); }, "GET",
            "order_sources", "", "" },
        CallCase { "zone by postcode without an address",
            [](CustomerService &s) {
                return dropResult(
                    s.verifyDeliveryAddress(QStringLiteral("LS1 4AP&x=1"), std::nullopt));
            },
            "GET", "stores/delivery_info", "postcode=LS1%204AP%26x%3D1", "" },
        CallCase { "zone by postcode when a coordinate is missing",
            [](CustomerService &s) {
                // A latitude alone is no position, so the postcode is used and the 51.5 is not
                // sent.
                return dropResult(s.verifyDeliveryAddress(
                    QStringLiteral("M1 1AE"), addressAt(51.5, std::nullopt)));
            },
            "GET", "stores/delivery_info", "postcode=M1%201AE", "" },
        CallCase { "zone by position",
            [](CustomerService &s) {
                // With both coordinates present the position replaces the postcode, which does not
                // appear in the query although it is passed in.
                return dropResult(
                    s.verifyDeliveryAddress(QStringLiteral("M1 1AE"), addressAt(51.5074, -0.1278)));
            },
            "GET", "stores/delivery_info", "lat=51.5074&lng=-0.1278", "" },
        CallCase { "address lookup",
            [](CustomerService &s) {
                // The quotes inside the search text must be escaped in the JSON body, or they
                // would end the string early.
                return dropResult(s.searchAddresses({ QStringLiteral("LS1 \"4AP\"") }));
            },
            "POST", "address_lookup", "", R"({"q":"LS1 \"4AP\""})" }),
    testing_support::rowName);

class CustomerServiceTest : public HttpFixture
{
protected:
    CustomerService service { sharedHttp() };
};

TEST_F(CustomerServiceTest, ReadsTheAnswers)
{
    server.on("GET", "/api/v3/customers/5", FakeResponse::json(kCustomerAnswer));
    const Customer one = awaitTask(service.getCustomer(QStringLiteral("5")));
    EXPECT_EQ(one.firstName, QStringLiteral("Ann"));
    EXPECT_EQ(one.mobile, QStringLiteral("07700900123"));

    // An odd element is left out; the others keep their order.
    server.on("GET", "/api/v3/customers", FakeResponse::json(kCustomerListAnswer));
    const QList<Customer> list = awaitTask(service.getCustomers(QStringLiteral("a")));
    // Stops the test here on a wrong count, since at() below must not be called past the end.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).firstName, QStringLiteral("Ann"));
    EXPECT_EQ(list.at(1).firstName, QStringLiteral("Bo"));

    server.on("GET", "/api/v3/stores/delivery_info",
        FakeResponse::json(
            R"({"data":[{"id":"9","attributes":{"charge":"3.50","name":"Zone A"}},{"id":"10"}]})"));
    // Of the two zones the first is the answer; the second, which has no attributes, does no harm.
    // The empty braces mean no address, so the search goes by postcode.
    const ZipDeliveryCharge zone
        = awaitTask(service.verifyDeliveryAddress(QStringLiteral("LS1"), {}));
    EXPECT_EQ(zone.name, QStringLiteral("Zone A"));
}

TEST_F(CustomerServiceTest, AnEmptyAddressSearchSendsNothing)
{
    // A null search text is answered with an empty list at once, without a request.
    EXPECT_TRUE(awaitTask(service.searchAddresses({ QString() })).isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(CustomerServiceTest, AnswersOfTheWrongShapeFailTheCall)
{
    // The zone must be the first object of a non-empty list. Tried in turn are null, an empty
    // list, an object in place of the list, an element that is no object, and no "data" at all.
    for (const char *body : { R"({"data":null})", R"({"data":[]})", R"({"data":{"id":"9"}})",
             R"({"data":["x"]})", R"({})" }) {
        server.on("GET", "/api/v3/stores/delivery_info", FakeResponse::json(body));
        EXPECT_NE(failureOf(service.verifyDeliveryAddress(QStringLiteral("LS1"), {})), nullptr)
            << body;
    }
    // One unreadable element in a list is merely dropped, but a "data" that is not a list fails
    // the whole call.
    for (const char *body :
        { R"({"data":{"id":"5","type":"customer","attributes":{}}})", R"({})" }) {
        server.on("GET", "/api/v3/customers", FakeResponse::json(body));
        EXPECT_NE(failureOf(service.getCustomers(QString())), nullptr) << body;
    }
    // The reverse for a single customer: a list is refused, and so is an object whose type is
    // "order".
    for (const char *body : { R"({"data":[]})", R"({"data":{"id":"5","type":"order"}})" }) {
        server.on("GET", "/api/v3/customers/5", FakeResponse::json(body));
        EXPECT_NE(failureOf(service.getCustomer(QStringLiteral("5"))), nullptr) << body;
    }
}

// The two calls that ask the transport to ignore errors: a failure outside the mapped ones comes
// back as IgnoredError for them and as NonIgnoredError for the others.
TEST_F(CustomerServiceTest, UpdateAndZoneCheckAskToIgnoreErrors)
{
    // Cancels every request before it leaves. A cancelled request has no status and no exception
    // type of its own, so it ends up in one of the two wrappers, and the wrapper shows what the
    // service asked for.
    class CustomerCancelling : public HttpInterceptor
    {
    public:
        QCoro::Task<std::optional<HttpResponse>> onRequest(HttpClient &, HttpRequest &r) override
        {
            r.cancelToken = std::make_shared<HttpCancelToken>();
            r.cancelToken->cancel();
            // Supplies no response of its own; the cancelled token is what stops the request.
            co_return std::nullopt;
        }
    };
    client->appendInterceptor(std::make_shared<CustomerCancelling>());
    const auto ignored
        = [](std::exception_ptr e) { return http_test::as<IgnoredError>(e).has_value(); };
    const auto notIgnored
        = [](std::exception_ptr e) { return http_test::as<NonIgnoredError>(e).has_value(); };
    EXPECT_TRUE(ignored(failureOf(service.updateCustomer(QStringLiteral("5"), {}))));
    EXPECT_TRUE(ignored(failureOf(service.verifyDeliveryAddress(QStringLiteral("LS1"), {}))));
    EXPECT_TRUE(notIgnored(failureOf(service.createCustomer({}))));
    EXPECT_TRUE(notIgnored(failureOf(service.getCustomer(QStringLiteral("5")))));
    // None of the four calls reached the server, so the failures come from the cancelling alone.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(CustomerServiceTest, CoordinatesIgnoreTheUsersLocale)
{
    // A default-constructed QLocale is a copy of the current default and must be taken before the
    // change below.
    const QLocale previous;
    // The default applies to the whole process. In German the decimal sign is a comma, so a
    // conversion that follows the locale would write 53,8 and break the query.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(CustomerService::deliveryInfoPath(QString(), addressAt(53.8, -1.5491)).toString(),
        QStringLiteral("stores/delivery_info?lat=53.8&lng=-1.5491"));
    // As a double, 0.1 + 0.2 is not quite 0.3. The path must carry enough digits to read back the
    // same value; six digits would shorten it to 0.3.
    EXPECT_EQ(
        CustomerService::deliveryInfoPath(QString(), addressAt(0.1 + 0.2, -0.1278)).toString(),
        QStringLiteral("stores/delivery_info?lat=0.30000000000000004&lng=-0.1278"));
    // Small and round values stay decimal text, never an exponent.
    EXPECT_EQ(CustomerService::deliveryInfoPath(QString(), addressAt(51.5, -0.0005)).toString(),
        QStringLiteral("stores/delivery_info?lat=51.5&lng=-0.0005"));
    // Puts the locale back for the tests that follow. The checks above are EXPECT and not ASSERT,
    // so a failed one does not skip this line.
    QLocale::setDefault(previous);
}

} // namespace
