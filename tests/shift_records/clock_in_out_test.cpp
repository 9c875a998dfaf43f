/*
 * Checks how clock-in records and the answers that carry them are read from JSON and written back.
 * Each test sends fixture or inline JSON through readClock or readAnswer, which serialize and
 * parse it again before the DTO sees it. The cases separate values that may be unknown, such as
 * times, from values whose wrong type must stop the read.
 */
#include "server/dto/clock_in_out.h"
#include "shift_record_fixtures.h"

#include <gtest/gtest.h>

using namespace shift_fixtures;

namespace {

// The parsed document ends with this call, so the caller only ever holds the finished record.
// Errors from fromJson pass straight through, which the failure test depends on.
ClockInOut readClock(const Json &json)
{
    return readFlat(json, [](JsonValue v) { return ClockInOut::fromJson(v); });
}

ClockInOutResponse readAnswer(const Json &json)
{
    return readFlat(json, [](JsonValue v) { return ClockInOutResponse::fromJson(v); });
}

TEST(ClockInOutTest, AnswerUserIsTheUserOnTheClockRecord)
{
    const ClockInOutResponse r = readAnswer(fixtureJson("clock_answer.json"));
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.action, "Clocked in");
    ASSERT_TRUE(r.user);
    EXPECT_EQ(r.user->id, 12);
    EXPECT_EQ(r.user->roles, (QStringList { "cashier", "manager" }));
    EXPECT_TRUE(r.user->isManager);
    ASSERT_TRUE(r.userShift);
    EXPECT_EQ(r.userShift->id, 501);
    EXPECT_EQ(r.userShift->user.id, 12); // not the record's own user 99
    EXPECT_EQ(r.userShift->user.firstName, "Ana");
    EXPECT_EQ(r.userShift->clockInAt,
        QDateTime::fromString(QStringLiteral("2026-03-02T08:59:00Z"), Qt::ISODate));
    EXPECT_EQ(r.userShift->clockOutAt, std::nullopt);

    // Without a user on the answer, the record keeps the one it came with, 99, instead of 12.
    Json withoutUser = fixtureJson("clock_answer.json");
    withoutUser.erase("user");
    const ClockInOutResponse own = readAnswer(withoutUser);
    EXPECT_FALSE(own.user);
    EXPECT_EQ(own.userShift->user.id, 99);
    EXPECT_EQ(own.userShift->user.firstName, "Someone");

    // A null success reads as false and a missing action as empty text; neither is an error.
    const ClockInOutResponse empty = readAnswer(Json::parse(R"({"success": null})"));
    EXPECT_FALSE(empty.success);
    EXPECT_EQ(empty.action, "");
    EXPECT_FALSE(empty.user || empty.userShift);
}

// A clock-in time the server did not send readably is unknown, never the terminal's "now".
TEST(ClockInOutTest, UnreadableTimesAreUnknown)
{
    struct Case
    {
        // Both times are JSON text, parsed before use: R"("")" is an empty string and "null" a
        // real null.
        const char *clockIn;
        const char *clockOut;
        bool hasIn;
        bool hasOut;
    };
    // The last row has no zone suffix and is still a readable time.
    const Case cases[] = {
        { R"("2026-03-02T09:00:00Z")", R"("2026-03-02T17:00:00Z")", true, true },
        { R"("")", "null", false, false },
        { R"("garbage")", R"("garbage")", false, false },
        { "null", R"("2026-03-02T17:00:00")", false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clockIn);
        Json json = Json::parse(R"({"id": 1, "user_id": 12})");
        json["clock_in_at"] = Json::parse(c.clockIn);
        json["clock_out_at"] = Json::parse(c.clockOut);
        const ClockInOut rec = readClock(json);
        EXPECT_EQ(rec.clockInAt.has_value(), c.hasIn);
        EXPECT_EQ(rec.clockOutAt.has_value(), c.hasOut);
        // A time is written as null exactly when it is unknown. For a readable clock-in, is_null()
        // is false and hasIn true, so the two differ as required.
        EXPECT_TRUE(readClock(json).toJson()["clock_in_at"].is_null() != c.hasIn);
    }
    // Here the time keys are absent rather than null, and user_id alone supplies the user's id.
    const ClockInOut bare = readClock(Json::parse(R"({"id": 1, "user_id": 12})"));
    EXPECT_FALSE(bare.clockInAt);
    EXPECT_EQ(bare.user.id, 12); // placeholder user
    EXPECT_EQ(bare.user.firstName, "");
    EXPECT_TRUE(bare.user.roles.isEmpty());
    EXPECT_FALSE(bare.user.isManager);
}

TEST(ClockInOutTest, FailsOnMalformedRecords)
{
    struct Case
    {
        const char *json;
        const char *mentions;
    };
    // The expected text names the record that failed, so a bad key inside the user is reported
    // under clock_in_out_user. A numeric clock-in time is a type failure, although unreadable text
    // in the same key is merely unknown.
    const Case cases[] = {
        { R"({"user_id": 1})", R"(clock_in_out: "id")" },
        { R"({"id": "7"})", R"(clock_in_out: "id")" },
        { R"({"id": 7, "user_id": "12"})", R"(clock_in_out: "user_id")" },
        { R"({"id": 7, "clock_in_at": 1700000000})", R"(clock_in_out: "clock_in_at")" },
        { R"({"id": 7, "user": {"id": 1, "first_name": 3}})",
            R"(clock_in_out_user: "first_name")" },
        { R"({"id": 7, "user": {"id": 1, "roles": ["a", 2]}})", R"(clock_in_out_user: "roles")" },
        { R"({"id": 7, "user": {"id": 1, "is_manager": "yes"}})",
            R"(clock_in_out_user: "is_manager")" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        expectShiftFailure(
            [&] { readClock(Json::parse(c.json)); }, Failure::type, QString::fromUtf8(c.mentions));
    }
    // Only the wrong type is refused: "true" as text fails, whereas null was read as false above.
    expectShiftFailure([] { readAnswer(Json::parse(R"({"success": "true"})")); }, Failure::type,
        R"(clock_in_out_response: "success")");
}

TEST(ClockInOutTest, WrittenFormReadsBackTheSame)
{
    const ClockInOutResponse r = readAnswer(fixtureJson("clock_answer.json"));
    const Json written = r.toJson();
    // Compared as text, so key order and the added milliseconds count too. The user_id is 12,
    // since the answer's user replaced the record's own before writing.
    EXPECT_EQ(dumpJson(written["user_shift"]),
        QByteArray(R"({"id":501,"user_id":12,"clock_in_at":"2026-03-02T08:59:00.000Z",)"
                   R"("clock_out_at":null,"user":{"id":12,"first_name":"Ana","last_name":"Reyes",)"
                   R"("roles":["cashier","manager"],"is_manager":true}})"));
    // Reading the written form and writing it again must change nothing.
    EXPECT_EQ(dumpJson(readAnswer(written).toJson()), dumpJson(written));
    EXPECT_EQ(dumpJson(ClockInOutResponse {}.toJson()),
        QByteArray(R"({"success":false,"user_shift":null,"user":null,"action":""})"));
}

} // namespace
