/*
 * Signs in against the fixture's HTTP server and checks where the PIN goes. On success it must be
 * in the POST body and not in the query, and the answer must turn into a User. A 401 and an answer
 * without a user must both fail the call, and the PIN must not appear in the api_response of the
 * reports collected.
 */
#include "server/auth_service.h"

#include "server/app_http_exception.h"

#include "http_fixture.h"

namespace {

using namespace std::chrono_literals;
using http_test::HttpFixture;
using testing_support::awaitTask;
using testing_support::FakeResponse;

class AuthServiceTest : public HttpFixture
{
protected:
    // The base fixture is constructed before this member, so sharedHttp() can be used here.
    AuthService service { sharedHttp() };
};

TEST_F(AuthServiceTest, SignsInWithThePinInTheBodyOnly)
{
    server.on("POST", "/api/v3/users/sign_in_with_pin",
        FakeResponse::json(R"({"data":{"id":"9","type":"user","attributes":{"first_name":"Ann",
            "is_manager":true},"relationships":{}}})"));

    const User user = awaitTask(service.login(QStringLiteral("4821")), 10s);

    EXPECT_EQ(user.id, QStringLiteral("9"));
    EXPECT_TRUE(user.isManager);
    const auto request = server.lastRequest();
    EXPECT_EQ(request.body, QByteArray(R"({"pin":"4821"})"));
    EXPECT_FALSE(request.query.contains(QStringLiteral("4821")));
}

TEST_F(AuthServiceTest, RefusalsAndUnreadableAnswersPropagate)
{
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json("{}", 401));
    EXPECT_NE(failureOf(service.login(QStringLiteral("0000"))), nullptr);

    // A 200 whose "data" is a list instead of one user must fail just like the refusal above.
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(R"({"data":[]})"));
    EXPECT_NE(failureOf(service.login(QStringLiteral("0000"))), nullptr);
    // Covers the reports of both failed sign-ins, and does not demand that there are any.
    for (const auto &report : reports)
        EXPECT_FALSE(report.context.value(QStringLiteral("api_response"))
                         .toString()
                         .contains(QStringLiteral("0000")));
}

} // namespace
