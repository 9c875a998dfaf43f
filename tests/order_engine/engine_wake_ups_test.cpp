// What wakes the engine's rules for an order that enters a cache: the orders written through the
// cache the engine was given, never another cache's.
#include "printing_fixture.h"

#include "row_name.h"

#include <gtest/gtest.h>

namespace engine_wake_ups_test {

using namespace order_engine_test;

enum class Source { till, web, kiosk };
enum class Write { confirm, pay };

// A due order, paid and waiting to be prepared, as the server answers a write; where it came from
// as given.
std::string dueOrder(const std::string &id, Source source, const char *status = "toprepare")
{
    std::string attributes = R"("order_id":7,"created_at":"2026-01-05T10:00:00Z","order_status":")"
        + std::string(status)
        + R"(","payment_status":"paid","kitchen_send_time":"2026-01-05T11:00:00Z")";
    std::string relationships = "{}";
    std::string included;
    switch (source) {
    case Source::till:
        attributes += R"(,"is_weborder":false)";
        break;
    case Source::web:
        attributes += R"(,"is_weborder":true)";
        break;
    case Source::kiosk:
        relationships = R"({"order_source":{"data":{"id":"s1","type":"order_source"}}})";
        included
            = R"(,"included":[{"id":"s1","type":"order_source","attributes":{"code":"kiosk","name":"Kiosk"}}])";
        break;
    }
    return R"({"data":{"id":")" + id + R"(","type":"order","attributes":{)" + attributes
        + R"(},"relationships":)" + relationships + "}" + included + "}";
}

// The engine fires due orders to the kitchen: setting one in the kitchen (a PUT of its status) is
// how a test sees that an announcement woke the kitchen rule.
class EngineWakeUpsFixture : public PrintingFixture
{
protected:
    EngineWakeUpsFixture()
    {
        registerTerminal([](TerminalDetails &t) {
            t.kitchenAutoPrint = true;
            t.autoFireWebOrders = true;
            t.kitchen = true;
        });
        setPrinterAddresses();
        // No push channel: only the cache's own announcements reach the engine.
        apiKey.clear();
    }

    // The server's answers for the order `id`: the write, and its status set in the kitchen.
    void serve(const std::string &id, Source source)
    {
        const std::string path = kOrdersPath.toStdString() + "/" + id;
        server.on("POST", QString::fromStdString(path + "/confirm"),
            FakeResponse::json(dueOrder(id, source)));
        server.on("POST", QString::fromStdString(path + "/payments"),
            FakeResponse::json(dueOrder(id, source)));
        server.on("PUT", QString::fromStdString(path),
            FakeResponse::json(dueOrder(id, source, "inkitchen")));
        server.on("GET", QString::fromStdString(path),
            FakeResponse::json(dueOrder(id, source, "inkitchen")));
    }

    int firings(const QString &id) const
    {
        return int(server.requestsTo("PUT", kOrdersPath + "/" + id).size());
    }
};

struct WakeRow
{
    const char *name;
    Source source;
    Write write;
};
inline void PrintTo(const WakeRow &row, std::ostream *out)
{
    *out << row.name;
}

class WriteWakeUpTest : public EngineWakeUpsFixture, public ::testing::WithParamInterface<WakeRow>
{
};

// An order confirmed or paid through the engine's cache runs the engine's rules (here it is fired
// to the kitchen), whoever took it: a sale paid at this till reaches the kitchen this way too.
TEST_P(WriteWakeUpTest, AnOrderWrittenThroughTheEnginesCacheWakesIt)
{
    const WakeRow &row = GetParam();
    serve("41", row.source);
    startPrinting();

    if (row.write == Write::confirm) {
        awaitTask(cache->confirm(QStringLiteral("41")));
    } else {
        awaitTask(cache->pay(41, 2, 12.5));
    }
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(firings(QStringLiteral("41")), 1);
}

INSTANTIATE_TEST_SUITE_P(Orders, WriteWakeUpTest,
    ::testing::Values(WakeRow { "till_sale_paid", Source::till, Write::pay },
        WakeRow { "web_order_confirmed", Source::web, Write::confirm },
        WakeRow { "kiosk_order_paid", Source::kiosk, Write::pay }),
    testing_support::rowName);

// Two caches, as two programs in one process would have: a web order paid through the other
// cache does not wake this engine; the same order paid through the engine's own cache does.
TEST_F(EngineWakeUpsFixture, AnotherCachesOrdersDoNotWakeTheEngine)
{
    serve("42", Source::web);
    startPrinting();
    const auto other = std::make_shared<CacheOrderService>(orders);

    awaitTask(other->pay(42, 2, 12.5));
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(firings(QStringLiteral("42")), 0) << "woken by another cache";

    awaitTask(cache->pay(42, 2, 12.5));
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(firings(QStringLiteral("42")), 1);
}

} // namespace engine_wake_ups_test
