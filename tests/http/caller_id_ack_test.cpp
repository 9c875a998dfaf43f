/*
 * Checks that acknowledging a caller id notification sends one GET whose last path segment is the
 * notification id, fully encoded. SetUp writes a configuration that names the local fake server
 * and builds the service container from it; the test then takes the channel from the container, so
 * the real wiring between channel and HTTP client is covered too.
 */
#include "config/app_config.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "peripheral/caller_id_channel.h"
#include "server/http_client.h"

#include "await.h"
#include "config_asset.h"
#include "fake_back_office.h"
#include "row_name.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using testing_support::FakeBackOffice;
using testing_support::FakeResponse;

struct AckCase
{
    const char *name;
    QString notificationId;
    // Only the part after the fixed prefix, in its encoded form.
    QString sentPath;
};

void PrintTo(const AckCase &c, std::ostream *os)
{
    *os << c.name;
}

// The acknowledgement as the terminal's container wires it, against a local back office.
class CallerIdAckTest : public testing_support::TempDirTest,
                        public ::testing::WithParamInterface<AckCase>
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The fake server's own address goes into the asset, so it has to be running before the
        // container is built.
        const QByteArray asset = R"({"apiUrl":")" + server.baseUrl().toString().toUtf8()
            + R"(","useWebSockets":false,"sentryDsn":""})";
        config = testing_support::configFromAsset(tempPath("production.json"), asset);
        container = app_main::buildServiceContainer(std::make_shared<HttpClient>(), config);
    }

    // Declared first and so destroyed last: the container goes before the server it talks to.
    FakeBackOffice server;
    std::shared_ptr<AppConfig> config;
    std::unique_ptr<ServiceContainer> container;
};

TEST_P(CallerIdAckTest, TheNotificationIdIsOneEncodedSegment)
{
    server.on("GET", "/new_api_v2/action_cable_notifications/" + GetParam().sentPath,
        FakeResponse::json("{}"));
    const auto channel = container->get<CallerIdChannel>();
    // acknowledge() hands out a callable; the request belongs to the task that calling it with the
    // id returns.
    testing_support::awaitTask(channel->acknowledge()(GetParam().notificationId));

    ASSERT_EQ(server.requestCount(), 1);
    const auto sent = server.lastRequest();
    EXPECT_EQ(sent.method, QByteArray("GET"));
    EXPECT_EQ(sent.path, "/new_api_v2/action_cable_notifications/" + GetParam().sentPath);
    // The second id contains ?status=all: a bare question mark would cut the id short and show up
    // here as a query.
    EXPECT_FALSE(sent.hasQuery);
}

INSTANTIATE_TEST_SUITE_P(Ids, CallerIdAckTest,
    ::testing::Values(AckCase { "plain_id", QStringLiteral("4107"), QStringLiteral("4107") },
        AckCase { "id_that_would_leave_its_segment",
            QStringLiteral("7/../../api/v3/orders?status=all#x"),
            QStringLiteral("7%2F..%2F..%2Fapi%2Fv3%2Forders%3Fstatus%3Dall%23x") },
        AckCase { "id_with_spaces_and_unicode", QStringLiteral("call 9 Zoë"),
            QStringLiteral("call%209%20Zo%C3%AB") }),
    testing_support::rowName);

} // namespace
