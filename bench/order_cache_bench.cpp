// The order cache: storing one order in a tab that already holds 2,000 (its old copy found and
// removed, the new one put in due-time order, then announced), and the reconciliation walk over
// 10 pages of 50 orders served by the fake back office on loopback.
#include "bench_task.h"

#include "cache/cache_order_service.h"
#include "server/http_client.h"
#include "server/http_service.h"
#include "server/order_service.h"

#include "fake_back_office.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

using bench_support::run;

namespace {

using namespace std::chrono_literals;

constexpr int kTabSize = 2000;
constexpr int kPages = 10;
constexpr int kOrdersPerPage = 50;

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
    CacheOrderService::resetForTests();
    for (int i = 0; i < kTabSize; ++i) {
        // Due times spread over the day, several orders to a minute.
        (void)CacheOrderService::insertOrReplaceOrderInCache(scheduledOrder(i, (i * 7) % 900));
    }
    int announced = 0;
    auto listening = CacheOrderService::orderUpdated().listen([&](const Order &) { ++announced; });
    int round = 0;
    for (auto _ : state) {
        // The same order comes back with a new due time: found, removed and placed again.
        const int n = round % kTabSize;
        (void)CacheOrderService::insertOrReplaceOrderInCache(scheduledOrder(n, (round * 13) % 900));
        ++round;
    }
    if (announced != round
        || CacheOrderService::storedOrders(OrderStatusFilterId::scheduled)->size() != kTabSize) {
        state.SkipWithError("an insert was not stored and announced");
    }
    state.counters["tab_size"] = kTabSize;
    CacheOrderService::resetForTests();
}
BENCHMARK(BM_SortedInsertIntoFullTab)->Unit(benchmark::kMicrosecond);

std::string pageBody(int page)
{
    std::string data;
    for (int i = 0; i < kOrdersPerPage; ++i) {
        const int n = page * kOrdersPerPage + i;
        data += std::string(data.empty() ? "" : ",") + R"({"id":"o)" + std::to_string(n)
            + R"(","type":"order","attributes":{"order_id":)" + std::to_string(n)
            + R"(,"created_at":"2026-01-05T08:00:00Z","due_time":"2026-01-05T12:00:00Z","order_status":"pending","payment_status":"unpaid","total":"12.50","sub_total":"12.50","notes":"Ring the bell"},"relationships":{}})";
    }
    std::string body = R"({"data":[)" + data + "]";
    if (page + 1 < kPages) {
        body += R"(,"links":{"next":"http://127.0.0.1/api/v3/orders?page=)"
            + std::to_string(page + 2) + R"(&status=scheduled"})";
    }
    return body + "}";
}

void BM_ReconciliationWalk(benchmark::State &state)
{
    testing_support::FakeBackOffice backOffice;
    const QString path = QStringLiteral("/api/v3/orders");
    backOffice.on("GET", path,
        QStringLiteral("status=scheduled&sort_attribute=due_time&sort_order=asc"),
        testing_support::FakeResponse::json(pageBody(0)));
    for (int page = 1; page < kPages; ++page) {
        backOffice.on("GET", path, QStringLiteral("page=%1&status=scheduled").arg(page + 1),
            testing_support::FakeResponse::json(pageBody(page)));
    }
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
    QCoreApplication app(argc, argv);
    // Every page read and every dirty mark writes a log line; keep them out of the timing.
    QLoggingCategory::setFilterRules(QStringLiteral("pos.*.info=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
