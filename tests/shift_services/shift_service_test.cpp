/*
 * Pins what ShiftService sends and how it reads the answers, with a fake HTTP server and a
 * hand-set clock. A call table checks each request; the fixture tests then feed in flat and
 * document shaped answers, have the service choose among several open shifts, and try answers it
 * must reject. The rule that ties them together is that "no shift is open" and "the answer cannot
 * be read" stay apart: the first is an empty optional, the second an exception. A write has to
 * answer with a shift, and bad ids are refused before a request goes out.
 */
#include "services/shift_service.h"

#include "config/config_errors.h"
#include "server/app_http_exception.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"

#include "manual_clock.h"
#include "row_name.h"
#include "service_call_case.h"

#include <functional>

namespace {

using namespace http_test;
using testing_support::awaitTask;

constexpr const char *kShiftFlatAnswer
    = R"({"success": true, "shift": {"id": 41, "terminal_id": 12, "opening_amount": 100.0,
        "start_time": "2026-01-05T09:00:00Z",
        "expenses": [{"amount": 4.5, "description": "Milk"}]}})";
// The document form of the same shift: the id and the opening amount are text here, and "100.00"
// has to read as 100.0 just like the flat number.
constexpr const char *kShiftResourceAnswer = R"({"data": {"id": "41", "type": "shift",
    "attributes": {"terminal_id": 12, "opening_amount": "100.00",
        "start_time": "2026-01-05T09:00:00Z", "created_at": "2026-01-05T09:00:00Z",
        "updated_at": "2026-01-05T09:00:00Z"}}})";

// A flat shift object; without an end time it is open.
std::string flatShift(const char *id, const char *start, const char *end = nullptr)
{
    std::string s
        = std::string(R"({"id": ")") + id + R"(", "terminal_id": 12, "opening_amount": 50)";
    // A null start leaves the key out, which gives a shift whose start is unknown.
    if (start) {
        s += std::string(R"(, "start_time": ")") + start + '"';
    }
    if (end) {
        s += std::string(R"(, "end_time": ")") + end + '"';
    }
    return s + '}';
}

// The document form of a shift. Here start is added to the string unchecked, so unlike in
// flatShift it must not be null.
std::string shiftResource(const char *id, const char *start, const char *end = nullptr)
{
    std::string s = std::string(R"({"id": ")") + id
        + R"(", "type": "shift", "attributes": {"terminal_id": 12, "start_time": ")" + start
        + R"(", "created_at": "2026-01-05T08:00:00Z", "updated_at": "2026-01-05T08:00:00Z")";
    if (end) {
        s += std::string(R"(, "end_time": ")") + end + '"';
    }
    // Closes the attributes and then the resource, so an end time added above lands inside the
    // attributes.
    return s + "}}";
}

// A row's body has "<now>" standing for the terminal's local time when it was built.
using ShiftCallCase = http_test::ServiceCallCase<ShiftService>;

class ShiftCallsTest : public HttpFixture, public ::testing::WithParamInterface<ShiftCallCase>
{
protected:
    // Time stands still at this instant during a call, so the test can work out the very text the
    // service stamped on its request.
    testing_support::ManualClock clock { QDateTime(QDate(2026, 1, 5), QTime(9, 30, 15), Qt::UTC) };
};

TEST_P(ShiftCallsTest, SendsTheExpectedRequest)
{
    const ShiftCallCase &c = GetParam();
    // One flat answer serves the open-shift read and the writes alike, since each of them accepts
    // a shift under the "shift" key.
    server.on(c.method, QStringLiteral("/api/v3/") + c.path, FakeResponse::json(kShiftFlatAnswer));
    ShiftService service(sharedHttp());
    awaitTask(c.call(service), 10s);
    // Local wall-clock time, no zone: the back office reads it as the shop's time.
    const QByteArray now = isoDateTimeText(clock.now().toLocalTime()).toUtf8();
    // Were the expected text itself in UTC, the comparison below would accept a request stamped in
    // the wrong form.
    ASSERT_FALSE(now.endsWith('Z'));
    // Rows without the marker, such as the retried end with its fixed time, pass through the
    // replacement unchanged.
    http_test::expectSentRequest(server, c, QByteArray(c.body).replace("<now>", now));
}

INSTANTIATE_TEST_SUITE_P(Table, ShiftCallsTest,
    ::testing::Values(ShiftCallCase { "open shift",
                          [](ShiftService &s) { return dropResult(s.fetchOpenShift()); }, "GET",
                          "shifts", "open=true", "" },
        ShiftCallCase { "start",
            [](ShiftService &s) {
                return dropResult(s.startShift({ 12, 150.0 }));
            },
            "POST", "shifts", "",
            R"({"shift":{"terminal_id":12,"opening_amount":150.0,"start_time":"<now>"}})" },
        ShiftCallCase { "start for the registered terminal's id",
            [](ShiftService &s) {
                // The registered terminal's id is held as text, "37", and must go out as the
                // number 37.
                return dropResult(
                    s.startShift(StartShiftRequest::forTerminal(QStringLiteral("37"), 0.5)));
            },
            "POST", "shifts", "",
            R"({"shift":{"terminal_id":37,"opening_amount":0.5,"start_time":"<now>"}})" },
        ShiftCallCase { "expense",
            [](ShiftService &s) {
                // The amount is passed in pence and sent in pounds, 450 becoming 4.5. The quotes
                // in the description check the JSON escaping.
                return dropResult(
                    s.addExpense(QStringLiteral("41"), QStringLiteral("Milk \"2L\""), 450));
            },
            "PATCH", "shifts/41", "",
            R"({"expenses_attributes":[{"amount":4.5,"description":"Milk \"2L\""}]})" },
        ShiftCallCase { "expense in odd pence",
            [](ShiftService &s) {
                // 1999 pence must be written as 19.99, with no trail of binary rounding digits.
                return dropResult(s.addExpense(QStringLiteral("41"), QStringLiteral("Tip"), 1999));
            },
            "PATCH", "shifts/41", "",
            R"({"expenses_attributes":[{"amount":19.99,"description":"Tip"}]})" },
        ShiftCallCase { "end",
            [](ShiftService &s) {
                // With no end time in the request, the service stamps the current one.
                return dropResult(s.endShift(QStringLiteral("41"), { 212.0, std::nullopt }));
            },
            "PATCH", "shifts/41", "", R"({"closing_amount":212.0,"end_time":"<now>"})" },
        // A retry of an end whose answer was lost carries the first attempt's end time.
        ShiftCallCase { "end retried",
            [](ShiftService &s) {
                // A QDateTime built without a zone is local time, so 08:00 goes out with the same
                // digits whatever zone the machine keeps.
                const EndShiftRequest request { 212.0, QDateTime(QDate(2026, 1, 5), QTime(8, 0)) };
                return dropResult(s.endShift(QStringLiteral("41"), request, QStringLiteral("k")));
            },
            "PATCH", "shifts/41", "",
            R"({"closing_amount":212.0,"end_time":"2026-01-05T08:00:00.000"})" },
        ShiftCallCase { "end with an odd id",
            [](ShiftService &s) {
                // Encoded, the id stays one path segment. Raw, it would address shifts/4/1 with
                // the query x.
                return dropResult(s.endShift(QStringLiteral("4/1?x"), { 0.0, std::nullopt }));
            },
            "PATCH", "shifts/4%2F1%3Fx", "", R"({"closing_amount":0.0,"end_time":"<now>"})" }),
    testing_support::rowName);

class ShiftServiceTest : public HttpFixture
{
protected:
    ShiftService service { sharedHttp() };

    // The route is registered without a query although the service asks with open=true, so it
    // matches on method and path. Calling this again replaces the answer for later reads.
    void answerOpenShifts(const std::string &body, int status = 200)
    {
        server.on("GET", "/api/v3/shifts", FakeResponse::json(body, status));
    }
    // Sends a new request on each call; nothing is kept between two calls in a row.
    std::optional<Shift> openShift() { return awaitTask(service.fetchOpenShift(), 10s); }
};

TEST_F(ShiftServiceTest, ReadsEachShapeOfTheOpenShiftAnswer)
{
    struct Case
    {
        const char *name;
        std::string body;
        std::optional<QString> openId;
    };
    // A single shift that has ended reads as none open, so the end time decides and not the fact
    // that open shifts were asked for. A null "shift" does not settle the answer either: the list
    // beside it is still read.
    const Case cases[] = {
        { "one flat shift",
            R"({"success": true, "shift": )" + flatShift("7", "2026-01-05T08:00:00Z") + "}",
            QStringLiteral("7") },
        { "one flat shift that has ended",
            R"({"success": true, "shift": )"
                + flatShift("7", "2026-01-05T08:00:00Z", "2026-01-05T17:00:00Z") + "}",
            std::nullopt },
        { "flat list",
            R"({"success": true, "shifts": [)" + flatShift("7", "2026-01-05T08:00:00Z") + "]}",
            QStringLiteral("7") },
        { "empty flat list", R"({"success": true, "shifts": []})", std::nullopt },
        { "flat list beside a null shift",
            R"({"success": true, "shift": null, "shifts": [)"
                + flatShift("8", "2026-01-05T08:00:00Z") + "]}",
            QStringLiteral("8") },
        { "document list", R"({"data": [)" + shiftResource("9", "2026-01-05T08:00:00Z") + "]}",
            QStringLiteral("9") },
        { "empty document list", R"({"data": []})", std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerOpenShifts(c.body);
        const std::optional<Shift> shift = openShift();
        // Comparing optionals lets rows with and without an open shift share one check, and a
        // missing shift fails the row instead of being dereferenced.
        EXPECT_EQ(shift ? std::optional<QString>(shift->id) : std::nullopt, c.openId);
    }
}

TEST_F(ShiftServiceTest, PicksTheOpenShiftThatStartedLast)
{
    // Flat and document forms alike; an ended shift never wins however late it started.
    answerOpenShifts(R"({"success": true, "shifts": [)" + flatShift("1", "2026-01-05T08:00:00Z")
        + "," + flatShift("2", "2026-01-05T10:00:00Z") + ","
        + flatShift("3", "2026-01-05T11:00:00Z", "2026-01-05T12:00:00Z") + ","
        + flatShift("4", "2026-01-05T09:00:00Z") + "]}");
    // Shifts 1, 2 and 4 are open, from 08:00, 10:00 and 09:00. Shift 3 began at 11:00 but has
    // ended, so 2 wins, although it is neither first nor last in the list.
    ASSERT_TRUE(openShift());
    EXPECT_EQ(openShift()->id, QStringLiteral("2"));

    answerOpenShifts(R"({"data": [)" + shiftResource("5", "2026-01-05T10:00:00Z") + ","
        + shiftResource("6", "2026-01-05T10:30:00+01:00") + ","
        + shiftResource("7", "2026-01-05T10:00:01Z") + "]}");
    // Shift 6 reads 10:30 but at UTC+1, which is 09:30 UTC. That leaves 5 at 10:00:00 and 7 at
    // 10:00:01, so 7 wins by a second. Comparing the texts, or dropping the offset, would pick 6.
    ASSERT_TRUE(openShift());
    EXPECT_EQ(openShift()->id, QStringLiteral("7"));

    // A start time the server left out is not made up: that shift counts as the earliest.
    answerOpenShifts(R"({"success": true, "shifts": [)" + flatShift("8", nullptr) + ","
        + flatShift("9", "2026-01-05T07:00:00Z") + "]}");
    ASSERT_TRUE(openShift());
    EXPECT_EQ(openShift()->id, QStringLiteral("9"));
    EXPECT_FALSE(ShiftService::latestOpen({}).has_value());
    // An unknown start loses to a known one, but the shift is still open: when it is the only one
    // it has to be returned, or the caller would be told that none is open.
    Shift unknownStart;
    unknownStart.id = QStringLiteral("10");
    EXPECT_EQ(ShiftService::latestOpen({ unknownStart })->id, QStringLiteral("10"));
}

TEST_F(ShiftServiceTest, OpenShiftAnswersThatDoNotReadFailTheCall)
{
    struct Case
    {
        const char *name;
        std::string body;
        std::function<bool(const std::exception_ptr &)> expected;
    };
    // Marks an answer whose overall shape is not recognised, as opposed to a shift inside it that
    // does not read. The text is checked as well, because the type alone does not tell where the
    // error arose.
    const auto unexpected = [](const std::exception_ptr &e) {
        const auto state = as<StateError>(e);
        return state && QString::fromUtf8(state->what()) == "Unexpected open-shifts response";
    };
    const auto typeError = [](const std::exception_ptr &e) { return bool(as<JsonTypeError>(e)); };
    const auto readError = [](const std::exception_ptr &e) { return bool(as<JsonReadError>(e)); };
    // A bare success, or one with nulls, does not count as "none open" the way an empty list does.
    // The third row shows that success must be a real boolean: as text it spoils even an answer
    // with a valid empty list.
    const Case cases[] = {
        { "success alone", R"({"success": true})", unexpected },
        { "success with nulls", R"({"success": true, "shift": null, "shifts": null})", unexpected },
        { "success as text", R"({"success": "true", "shifts": []})", unexpected },
        { "data not a list", R"({"data": {"id": "1", "type": "shift"}})", unexpected },
        { "a list at the root", R"([])", unexpected },
        { "shifts not a list", R"({"success": true, "shifts": {"id": 1}})", typeError },
        { "shift not an object", R"({"success": true, "shift": [1]})", readError },
        // A strict integer sent as text fails the read rather than reading as terminal 0.
        { "terminal id as text", R"({"success": true, "shifts": [{"id": 1, "terminal_id": "12"}]})",
            readError },
        // One unreadable shift fails the answer: leaving it out could report no open shift.
        { "one unreadable shift in the list",
            R"({"success": true, "shifts": [)" + flatShift("1", "2026-01-05T08:00:00Z")
                + R"(, {"id": 2, "start_time": "yesterday"}]})",
            readError },
        { "a resource of another type",
            R"({"data": [{"id": "1", "type": "order", "attributes": {}}]})", readError },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the previous row's answer on the same route.
        answerOpenShifts(c.body);
        EXPECT_TRUE(c.expected(failureOf(service.fetchOpenShift())));
    }
}

TEST_F(ShiftServiceTest, ReadsTheShiftOfEachWriteAnswer)
{
    server.on("POST", "/api/v3/shifts", FakeResponse::json(kShiftFlatAnswer));
    const Shift flat = awaitTask(service.startShift({ 12, 100.0 }), 10s);
    EXPECT_EQ(flat.id, QStringLiteral("41"));
    // The list is optional, so its presence is checked before the first entry is read.
    ASSERT_TRUE(flat.expenses);
    EXPECT_EQ(flat.expenses->at(0).description, QStringLiteral("Milk"));
    EXPECT_FALSE(flat.expenses->at(0).createdAt); // not the terminal's clock

    server.on("PATCH", "/api/v3/shifts/41", FakeResponse::json(kShiftResourceAnswer));
    const Shift resource
        = awaitTask(service.endShift(QStringLiteral("41"), { 1.0, std::nullopt }), 10s);
    EXPECT_EQ(resource.terminalId, 12);
    EXPECT_EQ(resource.openingAmount, 100.0);
    // The request sent a closing amount of 1.0, but the answer has none. The returned shift is
    // what the server said and is not filled in from the request.
    EXPECT_FALSE(resource.closingAmount);

    // After a write there must be a shift to return, so {"data": []} fails here, while the
    // open-shift read takes the same answer to mean that none is open.
    for (const char *body : { R"({"success": true})", R"({"data": []})", R"({"data": null})",
             R"({"success": true, "shift": null})", "[]" }) {
        server.on("PATCH", "/api/v3/shifts/41", FakeResponse::json(body));
        EXPECT_TRUE(as<JsonReadError>(
            failureOf(service.addExpense(QStringLiteral("41"), QStringLiteral("x"), 100))))
            << body;
    }
}

TEST_F(ShiftServiceTest, ARefusedStartIsAFailureNotALocalShift)
{
    // The raw string needs the delimiter j because its text contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    server.on("POST", "/api/v3/shifts",
        FakeResponse::json(R"j({"success": false, "error": "Not found (404)"})j", 404));
    EXPECT_TRUE(as<NotFoundException>(failureOf(service.startShift({ 12, 100.0 }))));
    // The status is 200 here, so the failure has to be found through the success flag in the body.
    // The 404 is merely part of the message.
    server.on("POST", "/api/v3/shifts",
        FakeResponse::json(R"({"success": false, "error": "Shift 404 already open"})"));
    EXPECT_TRUE(as<ApiException>(failureOf(service.startShift({ 12, 100.0 }))));
    server.on("POST", "/api/v3/shifts", FakeResponse::json("{}", 500));
    EXPECT_TRUE(as<ServerException>(failureOf(service.startShift({ 12, 100.0 }))));
}

TEST_F(ShiftServiceTest, BadTerminalOrShiftIdsSendNothing)
{
    // Missing, empty, not a number, zero, negative and fractional ids. forTerminal throws at once,
    // before there is a task, hence EXPECT_THROW; the service calls below fail inside their tasks,
    // and failureOf fetches the exception from there.
    for (const std::optional<QString> &id : { std::optional<QString>(), std::optional<QString>(""),
             std::optional<QString>("term-12"), std::optional<QString>("0"),
             std::optional<QString>("-3"), std::optional<QString>("12.5") }) {
        EXPECT_THROW(StartShiftRequest::forTerminal(id, 10.0), ArgumentError)
            << id.value_or("<none>").toStdString();
    }
    // A request can be built directly, without forTerminal, so startShift has to refuse terminal 0
    // itself.
    EXPECT_TRUE(as<ArgumentError>(failureOf(service.startShift({ 0, 10.0 }))));
    // With an empty id the path would name no shift at all.
    EXPECT_TRUE(as<ArgumentError>(failureOf(service.endShift(QString(), { 10.0, std::nullopt }))));
    EXPECT_TRUE(
        as<ArgumentError>(failureOf(service.addExpense(QString(), QStringLiteral("x"), 100))));
    // Shows that the ids are checked before anything is sent, not refused by the server.
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
