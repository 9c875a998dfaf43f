// The live order engine: one reconciliation pass and one kitchen pass over 500 scheduled orders
// served by the fake back office on loopback (every order already fired, so each pass reads the
// whole list and runs the kitchen rule for every order), and the memory of the pushed-order
// repeat check after 10,000 different pushes.
#include "bench_task.h"
#include "core_bench_main.h"
#include "scheduled_pages.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "config/preferences_store.h"
#include "order_processor.h"
#include "order_processor/seen_orders.h"
#include "peripheral/print_manager.h"
#include "peripheral/track_receipts_controller.h"
#include "platform/credential_store.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/http_service.h"
#include "server/order_service.h"

#include "fake_back_office.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

using bench_support::run;

namespace {

using namespace std::chrono_literals;
using namespace bench_orders;

constexpr int kPushes = 10'000;

// Drives the task on the event loop; none when it failed or ran out of time.

bool runVoid(QCoro::Task<void> task, std::chrono::milliseconds limit)
{
    auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    return run(wrap(std::move(task)), limit).has_value();
}

// An engine over the fake back office for a terminal that fires orders to the kitchen, every
// scheduled order's kitchen ticket already recorded.
struct EngineSetup
{
    EngineSetup()
    {
        serveScheduledPages(backOffice,
            R"("created_at":"2026-01-05T08:00:00Z","due_time":"2026-01-05T12:00:00Z","kitchen_send_time":"2026-01-05T11:30:00Z","order_status":"inkitchen","payment_status":"paid","total":"12.50","sub_total":"12.50")");
        const QString asset = dir.filePath(QStringLiteral("production.json"));
        QFile file(asset);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QStringLiteral(R"({"apiUrl":"%1","useWebSockets":false})")
                           .arg(backOffice.baseUrl().toString())
                           .toUtf8());
        }
        file.close();
        auto prefs = std::make_shared<MemoryPreferencesStore>();
        config = *run(AppConfig::forEnvironment(AppConfigSources { asset, prefs,
                          std::make_shared<platform::InMemoryCredentialStore>(), {} }),
            10s);
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("31");
        terminal->apiKey = QStringLiteral("key");
        terminal->kitchenAutoPrint = true;
        terminal->autoFireWebOrders = true;
        terminal->kitchen = true;
        runVoid(config->registerTerminal(terminal), 10s);

        records = std::make_shared<TrackReceiptsController>(prefs);
        records->onInit();
        runVoid(records->ready(), 10s);
        for (int n = 0; n < kPages * kOrdersPerPage; ++n) {
            records->mark(QStringLiteral("o%1").arg(n), PrintType::Kitchen, PrintSource::Auto);
        }
        auto client = std::make_shared<HttpClient>();
        auto http = std::make_shared<HttpService>(client, backOffice.baseUrl().toString(),
            [](std::exception_ptr, QVariantMap, QStringList) {});
        auto orders = std::make_shared<OrderService>(http, nullptr);
        const auto kept = records;
        auto printing
            = std::make_shared<PrintManager>(nullptr, orders, config, [kept] { return kept; });
        engine = std::make_shared<OrderProcessor>(
            std::make_shared<CacheOrderService>(orders), config, printing);
        engine->start();
    }

    testing_support::FakeBackOffice backOffice;
    QTemporaryDir dir;
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<TrackReceiptsController> records;
    std::shared_ptr<OrderProcessor> engine;
};

void BM_ReconciliationPass(benchmark::State &state)
{
    CacheOrderService::resetForTests();
    EngineSetup setup;
    for (auto _ : state) {
        if (!runVoid(setup.engine->processOrders(), 30s)) {
            state.SkipWithError("the pass did not end");
            return;
        }
    }
    if (setup.engine->getMetrics().value("totalProcessedOrders").toLongLong()
        != state.iterations() * kPages * kOrdersPerPage) {
        state.SkipWithError("the pass did not handle every order");
    }
    state.counters["orders"] = kPages * kOrdersPerPage;
}
BENCHMARK(BM_ReconciliationPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KitchenPass(benchmark::State &state)
{
    CacheOrderService::resetForTests();
    EngineSetup setup;
    for (auto _ : state) {
        if (!runVoid(setup.engine->processKitchenOrders(), 30s)) {
            state.SkipWithError("the pass did not end");
            return;
        }
    }
    state.counters["orders"] = kPages * kOrdersPerPage;
}
BENCHMARK(BM_KitchenPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepeatCheckAfterManyPushes(benchmark::State &state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        SeenOrders seen;
        Order order;
        order.orderStatus = OrderStatus::unconfirmed;
        for (int n = 0; n < kPushes; ++n) {
            order.id = QStringLiteral("%1").arg(1'000'000 + n);
            seen.insert(order);
        }
        bytes = seen.approximateBytes();
        benchmark::DoNotOptimize(seen.size());
    }
    state.counters["pushes"] = kPushes;
    state.counters["bytes"] = double(bytes);
    state.counters["bytes_per_push"] = double(bytes) / kPushes;
}
BENCHMARK(BM_RepeatCheckAfterManyPushes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Every page read and every order handled writes a log line; keep them out of the timing.
    return bench_support::runCoreBenchmarks(argc, argv, "pos.*.info=false\npos.log*=false");
}
