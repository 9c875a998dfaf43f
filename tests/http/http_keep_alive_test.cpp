/*
 * Checks the idle time that withHttpKeepAlive sets on an HttpClient, against a local fake server.
 * The fake records which connection a request came in on, so equal values mean reuse and different
 * ones a new connection. Requests are awaited one by one, because a connection can be reused only
 * once it is idle.
 */
#include "shared/utils/http_keep_alive/http_keep_alive.h"

#include "server/http_client.h"

#include "await.h"
#include "fake_back_office.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeBackOffice;
using testing_support::FakeResponse;

HttpRequest pingRequest(const FakeBackOffice &server)
{
    HttpRequest request;
    request.url = server.baseUrl().resolved(QUrl(QStringLiteral("ping")));
    return request;
}

TEST(HttpKeepAliveTest, TheSharedClientKeepsIdleConnectionsForAMinute)
{
    auto client = std::make_shared<HttpClient>();
    EXPECT_EQ(withHttpKeepAlive(client), client);
    EXPECT_EQ(client->options().keepAliveIdle, 60s);
}

// Qt counts the idle time in whole seconds, so the shortest idle time (one second) is used.
TEST(HttpKeepAliveTest, ReusesAConnectionWithinTheIdleTimeAndClosesItAfter)
{
    FakeBackOffice server;
    server.on("GET", "/ping", FakeResponse::json("{}"));
    auto client = withHttpKeepAlive(std::make_shared<HttpClient>(), 1s);

    awaitTask(client->send(pingRequest(server)));
    awaitTask(client->send(pingRequest(server)));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[1].connection, server.requests()[0].connection)
        << "the second request rides the idle connection";
    EXPECT_EQ(server.openConnectionCount(), 1);

    // The wait must come before the third request: sent earlier, that request could ride the old
    // connection and the last check would fail. Five seconds leave room over the one-second idle
    // time.
    EXPECT_TRUE(testing_support::waitUntil([&] { return server.openConnectionCount() == 0; }, 5s))
        << "the idle connection is closed once the idle time has passed";
    awaitTask(client->send(pingRequest(server)));
    EXPECT_NE(server.requests()[2].connection, server.requests()[0].connection);
}

} // namespace
