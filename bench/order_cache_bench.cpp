// The order cache: storing one order in a tab that already holds 2,000 (its old copy found and
// removed, the new one put in due-time order, then announced), and the reconciliation walk over
// 10 pages of 50 orders served by the fake back office on loopback.
#include "bench_task.h"
#include "core_bench_main.h"
#include "scheduled_pages.h"

#include "cache/cache_order_service.h"
#include "server/http_client.h"
#include "server/http_service.h"
#include "server/order_service.h"

#include "fake_back_office.h"

#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

using bench_support::run;

namespace {

using namespace std::chrono_literals;
using namespace bench_orders;

constexpr int kTabSize = 2000;

const QDateTime kMorning(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);

Order scheduledOrder(int n, int minutes)
{
    Order order;
    order.id = QStringLiteral("o%1").arg(n);
    order.orderId = n;
    order.orderStatus = OrderStatus::pending;
    order.dueTime = kMorning.addSecs(60LL * minutes);
    order.total = 12.5;
    return order;
}

void BM_SortedInsertIntoFullTab(benchmark::State &state)
{
    CacheOrderService cache(nullptr);
    for (int i = 0; i < kTabSize; ++i) {
        // Due times spread over the day, several orders to a minute.
        (void)cache.insertOrReplaceOrderInCache(scheduledOrder(i, (i * 7) % 900));
    }
    int announced = 0;
    auto listening = cache.orderUpdated().listen([&](const Order &) { ++announced; });
    int round = 0;
    for (auto _ : state) {
        // The same order comes back with a new due time: found, removed and placed again.
        const int n = round % kTabSize;
        (void)cache.insertOrReplaceOrderInCache(scheduledOrder(n, (round * 13) % 900));
        ++round;
    }
    if (announced != round
        || cache.storedOrders(OrderStatusFilterId::scheduled)->size() != kTabSize) {
        state.SkipWithError("an insert was not stored and announced");
    }
    state.counters["tab_size"] = kTabSize;
}
BENCHMARK(BM_SortedInsertIntoFullTab)->Unit(benchmark::kMicrosecond);

void BM_ReconciliationWalk(benchmark::State &state)
{
    testing_support::FakeBackOffice backOffice;
    serveScheduledPages(backOffice,
        R"("created_at":"2026-01-05T08:00:00Z","due_time":"2026-01-05T12:00:00Z","order_status":"pending","payment_status":"unpaid","total":"12.50","sub_total":"12.50","notes":"Ring the bell")");
    auto client = std::make_shared<HttpClient>();
    auto http = std::make_shared<HttpService>(client, backOffice.baseUrl().toString(),
        [](std::exception_ptr, QVariantMap, QStringList) {});
    CacheOrderService cache(std::make_shared<OrderService>(http, nullptr));

    for (auto _ : state) {
        const std::optional<QList<Order>> all = run(cache.getOrdersForReconciliation(), 30s);
        if (!all || all->size() != kPages * kOrdersPerPage) {
            state.SkipWithError("the walk did not read every page");
            return;
        }
    }
    state.counters["orders_per_second"] = benchmark::Counter(
        double(state.iterations()) * kPages * kOrdersPerPage, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReconciliationWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Every page read and every dirty mark writes a log line; keep them out of the timing.
    return bench_support::runCoreBenchmarks(argc, argv, "pos.*.info=false");
}
