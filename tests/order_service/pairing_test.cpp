/*
 * Checks that tenders remembered by OrderService are asked for again once the terminal is
 * registered or unregistered. The fixture builds the application's service container over a
 * configuration that points at the fake server; pairing goes through AppConfig, while tenders are
 * read through the container's service. The number of tenders is the same either way, so the
 * server's request count is what tells a remembered list from a fresh one.
 */
#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/json/server_document.h"

#include "config_asset.h"
#include "order_service_fixture.h"
#include "record_cases.h"
#include "temp_dir.h"

#include "platform/credential_store.h"

namespace {

using namespace order_service_test;
using namespace std::chrono_literals;
using testing_support::FakeBackOffice;

// The terminal's own container over a configuration pointing at the fake back office: pairing
// the terminal again, or forgetting it, drops the tenders it read for the store it served.
class OrderServicePairingTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        // Comes first, as tempPath below needs the directory that the base class prepares.
        TempDirTest::SetUp();
        OrderService::forgetStoreLists();
        config = testing_support::configFromAsset(tempPath("production.json"),
            R"({"apiUrl":")" + server.baseUrl().toString().toUtf8()
                + R"(","useWebSockets":false,"sentryDsn":""})");
        container = app_main::buildServiceContainer(std::make_shared<HttpClient>(), config);
        server.on("GET", "/api/v3/payment_methods", FakeResponse::json(kTendersAnswer));
    }
    ~OrderServicePairingTest() override { OrderService::forgetStoreLists(); }

    int tenderCount()
    {
        return int(awaitTask(container->get<OrderService>()->getPaymentMethods(), 10s).size());
    }
    int asked() const { return int(server.requestsTo("GET", "/api/v3/payment_methods").size()); }

    // Parses the fixture bytes as a server answer and hands registerTerminal both the resulting
    // details and the raw bytes.
    void pair()
    {
        const QByteArray answer
            = testing_support::fixtureBytes(QStringLiteral("store/terminal.json"));
        const ServerDocument document = ServerDocument::parse(answer);
        awaitTask(
            config->registerTerminal(std::make_shared<TerminalDetails>(TerminalDetails::fromJson(
                                         document.resource(), document.included())),
                answer));
    }

    FakeBackOffice server;
    std::shared_ptr<AppConfig> config;
    std::unique_ptr<ServiceContainer> container;
};

TEST_F(OrderServicePairingTest, PairingAgainOrForgettingTheTerminalAsksForTendersAgain)
{
    pair();
    EXPECT_EQ(tenderCount(), 2);
    // The second read is answered from memory, so asked() stays at 1 after two calls.
    EXPECT_EQ(tenderCount(), 2);
    EXPECT_EQ(asked(), 1);

    pair(); // the same terminal paired again (to another store, say)
    EXPECT_EQ(tenderCount(), 2);
    EXPECT_EQ(asked(), 2);

    // Dropping the registration clears the tenders as pairing does, hence the third request.
    awaitTask(config->unregisterTerminal());
    EXPECT_EQ(tenderCount(), 2);
    EXPECT_EQ(asked(), 3);
}

} // namespace
