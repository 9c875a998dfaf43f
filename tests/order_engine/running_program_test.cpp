// The live order engine as the running program starts it: the real root view over the service
// container, talking to the fake back office.
#include "../root_view/root_fixture.h"

#include "order_processor.h"

#include <gtest/gtest.h>

namespace order_engine_running_program_test {

using root_test::FakeResponse;
using testing_support::waitUntil;

class RunningEngineTest : public root_test::RootViewTest
{
protected:
    RunningEngineTest() { pushChannel = true; }
};

// Started with the root view, the engine follows the orders channel and confirms a pushed order;
// disposing the root stops it.
TEST_F(RunningEngineTest, ThePairedTerminalConfirmsAPushedOrderUntilTheRootGoes)
{
    server.cable().setPingInterval(std::chrono::milliseconds(0));
    server.on("GET", "/api/v3/orders", FakeResponse::json(QByteArray(R"({"data":[]})")));
    server.on("POST", "/api/v3/orders/p1/confirm",
        FakeResponse::json(QByteArray(
            R"({"data":{"id":"p1","type":"order","attributes":{"order_id":41,"created_at":"2026-01-05T10:00:00Z","order_status":"pending"},"relationships":{}}})")));
    pairBeforeStart();
    startApp();
    const auto engine = app_main::liveOrderEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(engine->isRunning());
    const QString channel = QStringLiteral(R"({"channel":"OrdersChannel"})");
    ASSERT_TRUE(
        waitUntil([&] { return server.cable().subscribedIdentifiers().contains(channel); }));

    server.cable().broadcast(channel,
        R"({"body":{"data":{"id":"p1","type":"order","attributes":{"order_id":41,"created_at":"2026-01-05T10:00:00Z","order_status":"unconfirmed"},"relationships":{}}}})");
    ASSERT_TRUE(
        waitUntil([&] { return engine->getMetrics().value("totalProcessedOrders").toInt() == 1; }));
    EXPECT_EQ(server.requestsTo("POST", "/api/v3/orders/p1/confirm").size(), 1);
    EXPECT_TRUE(engine->getMetrics().value("websocketActive").toBool());

    app.reset();
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(engine->getMetrics().value("websocketActive").toBool());
}

} // namespace order_engine_running_program_test
