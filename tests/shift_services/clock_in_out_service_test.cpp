/*
 * Drives ClockInOutService against a fake HTTP server and checks both directions: the exact JSON a
 * clock request puts on the wire, and the record, list or exception its answer becomes. Each test
 * registers canned answers for a route, runs the service coroutine to its end, then looks at the
 * outcome and at the requests the server recorded. Failures have to arrive as ClockInOutException
 * with a text, and the reports sent along the way may not hold the PIN. Routes and recorded
 * requests pile up within a test, so the loops clear them between rows.
 */
#include "services/clock_in_out_service.h"

#include "http_fixture.h"
#include "server/error_texts.h"

#include <gtest/gtest.h>

using namespace http_test;

namespace {

class ClockInOutServiceTest : public HttpFixture
{
protected:
    ClockInOutService service { sharedHttp() };

    // Returns a marker instead of throwing when the failure has another type, so a wrong exception
    // shows up as a plain text mismatch in the row that caused it.
    QString clockFailureText(QCoro::Task<ClockInOutResponse> task)
    {
        const std::exception_ptr e = failureOf(std::move(task));
        const std::optional<ClockInOutException> clock = as<ClockInOutException>(e);
        return clock ? clock->text() : QStringLiteral("<not a ClockInOutException>");
    }
};

TEST_F(ClockInOutServiceTest, SendsThePinBodyAndReadsTheAnswer)
{
    server.on("POST", "/api/v3/clock_in_outs",
        FakeResponse::json(R"({"success": true, "action": "Clocked out",
            "user": {"id": 4, "first_name": "Li"},
            "user_shift": {"id": 9, "user_id": 4, "clock_in_at": "2026-03-02T08:00:00Z"}})"));
    struct Case
    {
        bool clockOutAll;
        const char *body;
    };
    const Case cases[] = {
        { false, R"({"clock_in_out":{"user_pin":"0417","terminal_id":12}})" },
        { true, R"({"clock_in_out":{"user_pin":"0417","terminal_id":12,"clock_out_all":true}})" },
    };
    for (const Case &c : cases) {
        // Without this the second row would find two recorded requests and fail its size check.
        server.clearRequests();
        const ClockInOutResponse r = testing_support::awaitTask(
            service.clockInOut({ QStringLiteral("0417"), 12, c.clockOutAll }), 10s);
        EXPECT_TRUE(r.success);
        EXPECT_EQ(r.action, "Clocked out");
        ASSERT_TRUE(r.userShift);
        // The user_shift record has just user_id 4; the name comes from the "user" object beside
        // it, so this shows that the two are joined.
        EXPECT_EQ(r.userShift->user.firstName, "Li");
        ASSERT_EQ(server.requests().size(), 1);
        // Compared byte for byte: the PIN keeps its leading zero as text, and clock_out_all is
        // absent when false rather than sent as false.
        EXPECT_EQ(server.requests().at(0).body, QByteArray(c.body));
    }
}

TEST_F(ClockInOutServiceTest, FailuresReadAsStaffTextsAndNeverCarryThePin)
{
    struct Case
    {
        const char *name;
        int status;
        const char *body;
        QString text;
    };
    // A 401 and a 500 give fixed texts, while a 422 and a 200 with success false show the server's
    // own words. A 200 that does not read as a clock answer falls back to the generic text.
    const Case cases[] = {
        { "refused PIN", 401, "{}", QString(staff_texts::pin) },
        { "server fault", 500, "{}", QString(staff_texts::server) },
        { "server text on a refusal", 422, R"({"errors": ["Already clocked in elsewhere"]})",
            QStringLiteral("Already clocked in elsewhere") },
        { "success false", 200, R"({"success": false, "error": "Clock-in is closed"})",
            QStringLiteral("Clock-in is closed") },
        { "not an object", 200, "[1]", QString(staff_texts::generic) },
        { "malformed record", 200, R"({"success": true, "user_shift": {"id": "9"}})",
            QString(staff_texts::generic) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRoutes();
        server.on("POST", "/api/v3/clock_in_outs", FakeResponse::json(c.body, c.status));
        EXPECT_EQ(
            clockFailureText(service.clockInOut({ QStringLiteral("90417"), 12, false })), c.text);
    }
    // With no reports the loop below would pass without having checked anything.
    ASSERT_FALSE(reports.empty()); // the server fault and the refusal are reported
    for (const SentReport &report : reports) {
        for (auto it = report.context.cbegin(); it != report.context.cend(); ++it) {
            EXPECT_FALSE(it.value().toString().contains("90417")) << it.key().toStdString();
        }
        EXPECT_FALSE(report.fingerprint.join(' ').contains("90417"));
    }
}

TEST_F(ClockInOutServiceTest, ListsWhoIsClockedInAndFailsRatherThanAnsweringNobody)
{
    server.on("GET", "/api/v3/clock_in_outs", "active_only=true",
        FakeResponse::json(R"({"success": true, "clock_in_outs": [
            {"id": 1, "user_id": 4, "clock_in_at": "2026-03-02T08:00:00Z"},
            {"id": 2, "user_id": 5, "user": {"id": 5, "first_name": "Sam"}}]})"));
    const QList<ClockInOut> active
        = testing_support::awaitTask(service.getActiveClockInOuts(), 10s);
    ASSERT_EQ(active.size(), 2);
    // The first entry has no user object, so its user_id of 4 has to supply the id.
    EXPECT_EQ(active.at(0).user.id, 4);
    EXPECT_EQ(active.at(1).user.firstName, "Sam");
    EXPECT_EQ(server.requests().at(0).query, "active_only=true");

    struct Case
    {
        const char *name;
        int status;
        const char *body;
    };
    // Answering with an empty list here would claim that nobody is clocked in. The malformed entry
    // lacks its id, and that one entry fails the whole read.
    const Case failures[] = {
        { "server fault", 500, "{}" },
        { "no list", 200, R"({"success": true})" },
        { "list of another kind", 200, R"({"success": true, "clock_in_outs": {}})" },
        { "not an object", 200, "[]" },
        { "malformed entry", 200, R"({"success": true, "clock_in_outs": [{"user_id": 1}]})" },
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.name);
        server.clearRoutes();
        server.on("GET", "/api/v3/clock_in_outs", "active_only=true",
            FakeResponse::json(c.body, c.status));
        const std::exception_ptr e = failureOf(service.getActiveClockInOuts());
        ASSERT_TRUE(as<ClockInOutException>(e));
        EXPECT_FALSE(as<ClockInOutException>(e)->text().isEmpty());
    }

    // An explicit null counts as an empty list, unlike the "no list" row above, where the key is
    // missing and the call fails.
    server.clearRoutes();
    server.on("GET", "/api/v3/clock_in_outs", "active_only=true",
        FakeResponse::json(R"({"success": true, "clock_in_outs": null})"));
    EXPECT_TRUE(testing_support::awaitTask(service.getActiveClockInOuts(), 10s).isEmpty());
}

} // namespace
