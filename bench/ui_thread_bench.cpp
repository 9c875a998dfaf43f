// The longest stretch the UI thread is kept busy (one event delivered, start to end) while the
// terminal reads a page of 1,600 orders from the fake back office on loopback, and while the
// product search index of 5,000 products is rebuilt. A stretch over one frame (16 ms) is a tap
// the screen does not answer in time.
//
// The fake back office runs on a thread of its own, so that its writing of the page is not counted
// as the UI thread's. Counters (milliseconds): longest_median and longest_max over the runs, and
// for the page, the same page read whole on the UI thread (the way it was read before the reading
// thread) as caller_thread_median.
#include "await.h"
#include "bench_task.h"
#include "cache/cached_menu_service.h"
#include "cache/menu_cache_service.h"
#include "cache/menu_cache_store.h"
#include "cache/search_service.h"
#include "core_bench_main.h"
#include "fake_back_office.h"
#include "menu_documents.h"
#include "order_pages.h"
#include "server/dto/order.h"
#include "server/http_client.h"
#include "server/http_service.h"
#include "server/json/json_write.h"
#include "server/json/server_document.h"
#include "server/order_service.h"
#include "timed_application.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using bench_support::median;
using bench_support::TimedApplication;

TimedApplication &app()
{
    return TimedApplication::instance();
}

// The fake back office on a thread of its own, serving one page of orders.
class BackOfficeThread
{
public:
    explicit BackOfficeThread(QByteArray page)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, page] {
                m_backOffice = std::make_unique<testing_support::FakeBackOffice>();
                m_backOffice->on("GET", QStringLiteral("/api/v3/orders"),
                    testing_support::FakeResponse::json(page));
                m_url = m_backOffice->baseUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~BackOfficeThread()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_backOffice.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QUrl url() const { return m_url; }

private:
    QThread m_thread;
    QObject m_context; // lives on m_thread
    std::unique_ptr<testing_support::FakeBackOffice> m_backOffice;
    QUrl m_url;
};

constexpr int kPageOrders = 1600;

QByteArray bigPage()
{
    testing_support::OrderPageShape shape;
    shape.orders = kPageOrders;
    return testing_support::orderPage(shape);
}

void BM_UiThreadWhileReadingOrderPage(benchmark::State &state)
{
    const QByteArray page = bigPage();
    BackOfficeThread backOffice(page);
    auto client = std::make_shared<HttpClient>();
    auto http = std::make_shared<HttpService>(
        client, backOffice.url().toString(), [](std::exception_ptr, QVariantMap, QStringList) {});
    OrderService service(http, nullptr);

    std::vector<double> longest;
    for (auto _ : state) {
        app().restart();
        const std::optional<QList<Order>> orders = bench_support::run(
            service.getOrders(std::nullopt, OrderStatusFilterId::scheduled, {}), 60s);
        longest.push_back(app().longestMs());
        if (!orders || orders->size() != kPageOrders) {
            try {
                testing_support::awaitTask(
                    service.getOrders(std::nullopt, OrderStatusFilterId::scheduled, {}), 60s);
            } catch (const std::exception &e) {
                fprintf(stderr, "%s\n", e.what());
            }
            state.SkipWithError("the page did not read whole");
            return;
        }
    }

    // The same page read on the UI thread, in one event, as the answer arrived before.
    std::vector<double> onCaller;
    for (int i = 0; i < 5; ++i) {
        app().restart();
        QByteArray body = page;
        QTimer::singleShot(0, [&body] {
            const ServerDocument doc = ServerDocument::parse(body);
            const QList<Order> orders = readResourceList(
                doc,
                [&doc](const Resource &r, const Included &inc) {
                    return Order::fromJson(r, inc, doc.links());
                },
                [](const Resource &, std::exception_ptr) {});
            benchmark::DoNotOptimize(orders.size());
        });
        QCoreApplication::processEvents();
        onCaller.push_back(app().longestMs());
    }
    state.counters["longest_median"] = median(longest);
    state.counters["longest_max"] = *std::max_element(longest.begin(), longest.end());
    state.counters["caller_thread_median"] = median(onCaller);
}
BENCHMARK(BM_UiThreadWhileReadingOrderPage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(9);

// Each run stores one category of the menu again with new descriptions (a real change), then
// rebuilds the index of the 5,000 products; timed is the rebuild.
void BM_UiThreadWhileRebuildingSearchIndex(benchmark::State &state)
{
    using namespace bench_menu;
    QTemporaryDir dir;
    auto cache = std::make_shared<MenuCacheService>(
        std::make_shared<MenuCacheStore>(QDir(dir.path()).filePath("menu.sqlite")));
    fillMenu(*cache);
    SearchService search(cache);
    testing_support::awaitTask(search.buildSearchIndex(), 60s);

    std::vector<double> longest;
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string description = "Fresh batch " + std::to_string(++turn);
        testing_support::awaitTask(cache->cacheProducts(
            categoryDocument(kCategories, description), QString::number(kCategories)));
        state.ResumeTiming();
        app().restart();
        // Started from an event, as after a menu write, so that the build's first stretch (up
        // to its first wait) counts as well.
        std::optional<QCoro::Task<void>> build;
        QTimer::singleShot(0, [&build, &search] { build.emplace(search.buildSearchIndex()); });
        while (!build) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        testing_support::awaitTask(std::move(*build), 60s);
        longest.push_back(app().longestMs());
    }
    if (search.entries().size() != kCategories * kPerCategory) {
        state.SkipWithError("the index lost products");
        return;
    }
    state.counters["longest_median"] = median(longest);
    state.counters["longest_max"] = *std::max_element(longest.begin(), longest.end());
}
BENCHMARK(BM_UiThreadWhileRebuildingSearchIndex)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(9);

} // namespace

int main(int argc, char **argv)
{
    return bench_support::runCoreBenchmarks<TimedApplication>(
        argc, argv, "*.info=false\n*.warning=false");
}
