/*
 * Checks DriversService over a fake HTTP server, from the request that goes out to the object or
 * exception that comes back. A table of calls pins method, path, query and body; the fixture tests
 * then pin how answers in resource form, with related records under "included", become drivers,
 * groups and shifts. List reads leave out a single entry they cannot read but fail when the data
 * itself is no list, while the calls for one shift fail on each malformed answer tried. HTTP
 * refusals come through as exceptions of the HTTP layer. Answers must be registered before the
 * service is called.
 */
#include "server/drivers_service.h"

#include "server/app_http_exception.h"
#include "server/json/json_errors.h"

#include "row_name.h"
#include "service_call_case.h"

#include <nlohmann/json.hpp>

#include <QTimeZone>

#include <functional>

namespace {

using namespace http_test;
using testing_support::awaitTask;

// The driver is a bare reference to id 7 under relationships, and the user record sits in
// "included". The name Dee is found only by matching the two.
constexpr const char *kGroupAnswer = R"({"data":{"id":"31","type":"delivery_group",
    "attributes":{"order_ids":[101,102],"pay_per_delivery":"1.50","color":"#ff8800"},
    "relationships":{"driver":{"data":{"type":"user","id":"7"}}}},
    "included":[{"id":"7","type":"user","attributes":{"name":"Dee"},"relationships":{}}]})";
// A null end_time is a shift that has not ended. The float is text in an answer, although requests
// send it as a number.
constexpr const char *kShiftAnswer = R"({"data":{"id":"44","type":"driver_shift",
    "attributes":{"start_time":"2024-05-01T17:30:05.123Z","end_time":null,"float":"25.00"},
    "relationships":{}}})";

// 18:30:05.123 at UTC+1 is 17:30:05.123 UTC.
QDateTime shiftTime()
{
    // A fixed offset of 3600 s keeps the instant the same on each machine, and the 123 ms show
    // whether milliseconds survive the conversion.
    return QDateTime(QDate(2024, 5, 1), QTime(18, 30, 5, 123), QTimeZone(3600));
}

// A driver of nullopt leaves driver_id out of the body altogether, whereas an empty order list is
// still written, as the rows below show.
CreateUpdateDeliveryGroupRequest groupRequest(std::optional<qint64> driver, QList<qint64> orders)
{
    CreateUpdateDeliveryGroupRequest r;
    r.driverId = driver;
    r.orderIds = std::move(orders);
    return r;
}

using DriversCallCase = http_test::ServiceCallCase<DriversService>;

// GoogleTest makes a separate test of each table row, so one failing row does not hide the others.
class DriversCallsTest : public HttpFixture, public ::testing::WithParamInterface<DriversCallCase>
{
};

TEST_P(DriversCallsTest, SendsTheExpectedRequest)
{
    const DriversCallCase &c = GetParam();
    const QString path = QStringLiteral("/api/v3/") + c.path;
    // The call reads its answer before the request is checked, so the canned answer has to fit: a
    // shift for driver_shifts paths, a group for the other writes and single reads.
    const char *answer
        = c.path.startsWith(QStringLiteral("driver_shifts")) ? kShiftAnswer : kGroupAnswer;
    server.on("GET", path, FakeResponse::json(answer));
    server.on("POST", path, FakeResponse::json(answer));
    server.on("PUT", path, FakeResponse::json(answer));
    // These two come last on purpose. For the paths "drivers" and "delivery_groups" the GET above
    // has just been given a single object, but a list read needs an array under "data", and the
    // later registration takes over. POST to delivery_groups keeps the single group.
    server.on("GET", "/api/v3/drivers", FakeResponse::json(R"({"data":[]})"));
    server.on("GET", "/api/v3/delivery_groups", FakeResponse::json(R"({"data":[]})"));

    DriversService service(sharedHttp());
    awaitTask(c.call(service), 10s);
    http_test::expectSentRequest(server, c);
}

// A row holds its name, the call, and then the method, path below /api/v3/, query and body to
// expect. The service methods answer with different types, so dropResult brings them to the one
// task type a row can store.
INSTANTIATE_TEST_SUITE_P(Table, DriversCallsTest,
    ::testing::Values(
        DriversCallCase { "drivers", [](DriversService &s) { return dropResult(s.getDrivers()); },
            "GET", "drivers", "", "" },
        DriversCallCase { "groups in the restaurant",
            [](DriversService &s) { return dropResult(s.getDeliveryGroups()); }, "GET",
            "delivery_groups", "status=in_restaurant", "" },
        DriversCallCase { "one group",
            [](DriversService &s) { return dropResult(s.getDeliveryGroup(QStringLiteral("31"))); },
            "GET", "delivery_groups/31", "", "" },
        DriversCallCase { "one group with an odd id",
            [](DriversService &s) {
                // Ids are percent-encoded into a single path segment. Raw, the slash would add a
                // segment and the question mark would start a query. In the "../44" row further
                // down the encoded slash likewise keeps the id from climbing out of driver_shifts.
                return dropResult(s.getDeliveryGroup(QStringLiteral("3/1?x=1&y")));
            },
            "GET", "delivery_groups/3%2F1%3Fx%3D1%26y", "", "" },
        DriversCallCase { "new group without a driver",
            [](DriversService &s) {
                return dropResult(s.createDeliveryGroup(groupRequest(std::nullopt, { 101, 102 })));
            },
            "POST", "delivery_groups", "", R"({"delivery_group":{"order_ids":[101,102]}})" },
        DriversCallCase { "new group with a driver",
            [](DriversService &s) {
                return dropResult(s.createDeliveryGroup(groupRequest(7, { 101, 102 })));
            },
            "POST", "delivery_groups", "",
            R"({"delivery_group":{"driver_id":7,"order_ids":[101,102]}})" },
        DriversCallCase { "last order taken out of a group",
            [](DriversService &s) {
                // The empty list has to be written as []. Without the key the body would not say
                // that the last order was taken out.
                return dropResult(s.updateDeliveryGroup(QStringLiteral("31"), groupRequest(7, {})));
            },
            "PUT", "delivery_groups/31", "",
            R"({"delivery_group":{"driver_id":7,"order_ids":[]}})" },
        DriversCallCase { "group change with an odd id",
            [](DriversService &s) {
                // In a path a space becomes %20; a plus sign would be read as a literal plus.
                return dropResult(s.updateDeliveryGroup(
                    QStringLiteral("a b"), groupRequest(std::nullopt, { 5 })));
            },
            "PUT", "delivery_groups/a%20b", "", R"({"delivery_group":{"order_ids":[5]}})" },
        DriversCallCase { "one shift",
            [](DriversService &s) { return dropResult(s.getDriverShift(QStringLiteral("44"))); },
            "GET", "driver_shifts/44", "", "" },
        DriversCallCase { "one shift with an odd id",
            [](DriversService &s) { return dropResult(s.getDriverShift(QStringLiteral("../44"))); },
            "GET", "driver_shifts/..%2F44", "", "" },
        DriversCallCase { "shift start",
            [](DriversService &s) {
                // The fields are user id, start time and float, in that order. The start of
                // 18:30:05.123 at UTC+1 goes out as 17:30:05.123Z.
                return dropResult(s.createDriverShift({ 7, shiftTime(), 25.0 }));
            },
            "POST", "driver_shifts", "",
            R"({"driver_shift":{"user_id":7,"start_time":"2024-05-01T17:30:05.123Z","float":25.0}})" },
        DriversCallCase { "shift end",
            [](DriversService &s) {
                // The path names the shift, so the body carries no user id, just the end time and
                // the float.
                return dropResult(s.updateDriverShift(QStringLiteral("44"), { shiftTime(), 12.5 }));
            },
            "PUT", "driver_shifts/44", "",
            R"({"driver_shift":{"end_time":"2024-05-01T17:30:05.123Z","float":12.5}})" }),
    testing_support::rowName);

TEST(DriverShiftRequests, TimesGoOutInUtcWhateverZoneTheTerminalKeeps)
{
    // Qt::LocalTime takes the zone of the machine that runs the test, so no fixed text can be
    // expected; the checks compare instants instead.
    const QDateTime local(QDate(2024, 5, 1), QTime(9, 0), Qt::LocalTime);
    const QString start = QString::fromStdString(CreateDriverShiftRequest { 1, local, 0 }
                                                     .toJson()["driver_shift"]["start_time"]
                                                     .get<std::string>());
    const QString end = QString::fromStdString(UpdateDriverShiftRequest { local, 0 }
                                                   .toJson()["driver_shift"]["end_time"]
                                                   .get<std::string>());
    EXPECT_TRUE(start.endsWith(QLatin1Char('Z'))) << start.toStdString();
    // QDateTime equality compares the instant and not the zone, so the UTC text must read back
    // equal to the local time. Local digits with a Z merely added would fail here on a machine
    // whose zone is not UTC.
    EXPECT_EQ(QDateTime::fromString(start, Qt::ISODateWithMs), local);
    EXPECT_EQ(end, start);
}

class DriversServiceTest : public HttpFixture
{
protected:
    DriversService service { sharedHttp() };
};

TEST_F(DriversServiceTest, ReadsDriversWithTheirShiftsAndSkipsAnOddOne)
{
    // Driver 8's "open_shifts" data is a map, not a list: that driver is left out, not the page.
    server.on("GET", "/api/v3/drivers", FakeResponse::json(R"({"data":[
        {"id":"7","type":"user","attributes":{"name":"Dee","total_unpaid_deliveries_amount":12.5,
            "deliveries":{"scheduled":1,"pending":2,"ready":3,"completed":4}},
         "relationships":{"open_shifts":{"data":[{"type":"driver_shift","id":"44"}]}}},
        {"id":"8","type":"user","attributes":{},
         "relationships":{"open_shifts":{"data":{"type":"driver_shift","id":"44"}}}},
        {"id":"9","type":"user","attributes":{"name":"Eve"},"relationships":{}}],
      "included":[{"id":"44","type":"driver_shift",
        "attributes":{"start_time":"2024-05-01T17:30:05.123Z","float":"25.00"},
        "relationships":{}}]})"));
    const QList<User> drivers = awaitTask(service.getDrivers());
    // Three drivers are sent and two come back, 7 and 9, in the server's order.
    ASSERT_EQ(drivers.size(), 2);
    EXPECT_EQ(drivers.at(0).id, QStringLiteral("7"));
    // Sent as the JSON number 12.5 but kept as text.
    EXPECT_EQ(drivers.at(0).totalUnpaidDeliveriesAmount, QStringLiteral("12.5"));
    ASSERT_TRUE(drivers.at(0).openShifts.has_value());
    ASSERT_EQ(drivers.at(0).openShifts->size(), 1);
    // Driver 7 only refers to shift 44; its record is looked up in "included", and the text
    // "25.00" is read as 25.0.
    EXPECT_EQ(drivers.at(0).openShifts->at(0).floatAmount, 25.0);
    EXPECT_EQ(drivers.at(1).id, QStringLiteral("9"));
    // Driver 9 has no open_shifts relationship, which leaves the optional empty. That is not the
    // same as holding an empty list.
    EXPECT_FALSE(drivers.at(1).openShifts.has_value());
}

TEST_F(DriversServiceTest, ReadsGroupsAndShifts)
{
    server.on("GET", "/api/v3/delivery_groups", FakeResponse::json(R"({"data":[
        {"id":"31","type":"delivery_group","attributes":{"order_ids":[101,102],
            "pay_per_delivery":0},"relationships":{"orders":{"data":[{"type":"order","id":"101"}]}}},
        {"id":"32","type":"delivery_group","attributes":{"order_ids":["3"],"pay_per_delivery":0},
            "relationships":{}}]})"));
    const QList<DeliveryGroup> groups = awaitTask(service.getDeliveryGroups());
    // Group 32 gives its order id as the text "3" where a number is needed, so that group is left
    // out and group 31 remains.
    ASSERT_EQ(groups.size(), 1);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(groups.at(0).orderIds, (QList<qint64> { 101, 102 }));
    // Read from the relationship, where ids are text and only 101 is listed. The numeric orderIds
    // come from the attribute, and neither list is filled up from the other.
    EXPECT_EQ(groups.at(0).orders, (QList<QString> { QStringLiteral("101") }));

    server.on("POST", "/api/v3/delivery_groups", FakeResponse::json(kGroupAnswer));
    const DeliveryGroup group = awaitTask(service.createDeliveryGroup(groupRequest(7, { 1 })));
    EXPECT_EQ(group.id, QStringLiteral("31"));
    // The driver is a pointer, so this has to stop the test before the next line dereferences it.
    ASSERT_NE(group.driver, nullptr);
    EXPECT_EQ(group.driver->name, QStringLiteral("Dee"));

    server.on("PUT", "/api/v3/driver_shifts/44", FakeResponse::json(kShiftAnswer));
    const DriverShift shift
        = awaitTask(service.updateDriverShift(QStringLiteral("44"), { shiftTime(), 25.0 }));
    EXPECT_EQ(shift.id, QStringLiteral("44"));
    // The answer says 17:30:05.123Z and shiftTime() is 18:30:05.123 at UTC+1: the same instant,
    // hence equal.
    EXPECT_EQ(shift.startTime, shiftTime());
    EXPECT_FALSE(shift.endTime.has_value());
}

// Each instantiation has the same signature, so a table row can store the exception type it
// expects as an ordinary function value.
template<typename E> bool failsWith(std::exception_ptr error)
{
    return http_test::as<E>(error).has_value();
}

TEST_F(DriversServiceTest, AnswersOfTheWrongShapeFailTheCall)
{
    struct ShapeCase
    {
        const char *answer;
        std::function<bool(std::exception_ptr)> expected;
    };
    // A float sent as a number instead of text, or as text that is no number, fails the shift.
    const std::vector<ShapeCase> shiftCases = {
        { R"({"data":{"id":"44","type":"driver_shift","attributes":{"start_time":"2024-05-01T17:30:05Z",
            "float":25},"relationships":{}}})",
            failsWith<JsonTypeError> },
        { R"({"data":{"id":"44","type":"driver_shift","attributes":{"start_time":"2024-05-01T17:30:05Z",
            "float":"lots"},"relationships":{}}})",
            failsWith<JsonFormatError> },
        { R"({"data":{"id":"44","type":"driver_shift","attributes":{"start_time":"soon",
            "float":"1.00"},"relationships":{}}})",
            failsWith<JsonFormatError> },
        { R"({"data":[]})", failsWith<JsonTypeError> },
        { R"({"data":null})", failsWith<JsonTypeError> },
        { R"({"data":{"id":"44","type":"user","attributes":{},"relationships":{}}})",
            failsWith<InvalidTypeError> },
        { "not json", failsWith<JsonReadError> },
    };
    // Reading a shift and creating one must judge an answer alike, so each bad answer is tried on
    // both routes. Registering a route again replaces its former answer, so the rows need no
    // clearing.
    for (const ShapeCase &c : shiftCases) {
        server.on("GET", "/api/v3/driver_shifts/44", FakeResponse::json(c.answer));
        EXPECT_TRUE(c.expected(failureOf(service.getDriverShift(QStringLiteral("44")))))
            << c.answer;
        server.on("POST", "/api/v3/driver_shifts", FakeResponse::json(c.answer));
        EXPECT_TRUE(c.expected(failureOf(service.createDriverShift({ 7, shiftTime(), 1.0 }))))
            << c.answer;
    }
    // A list read needs a list.
    for (const char *answer : { R"({"data":{"id":"7","type":"user"}})", R"({})" }) {
        // An object under "data" and a missing "data" key both fail the whole read. Unlike one odd
        // entry, they must not end up as a shorter or empty list.
        server.on("GET", "/api/v3/drivers", FakeResponse::json(answer));
        EXPECT_TRUE(failsWith<JsonTypeError>(failureOf(service.getDrivers()))) << answer;
        server.on("GET", "/api/v3/delivery_groups", FakeResponse::json(answer));
        EXPECT_TRUE(failsWith<JsonTypeError>(failureOf(service.getDeliveryGroups()))) << answer;
    }
}

TEST_F(DriversServiceTest, RefusedWritesReachTheCallerUnchanged)
{
    server.on("PUT", "/api/v3/delivery_groups/31",
        FakeResponse::json(R"({"success":false,"message":"Group already left"})", 422));
    EXPECT_TRUE(failsWith<AppHttpException>(
        failureOf(service.updateDeliveryGroup(QStringLiteral("31"), groupRequest(7, { 1 })))));
    server.on("POST", "/api/v3/driver_shifts", FakeResponse::json(R"({"error":"boom"})", 500));
    EXPECT_TRUE(
        failsWith<ServerException>(failureOf(service.createDriverShift({ 7, shiftTime(), 1.0 }))));
    // Two calls and two requests: neither failed write was sent again. Repeating the POST could
    // start a second shift.
    EXPECT_EQ(server.requestCount(), 2);
}

} // namespace
