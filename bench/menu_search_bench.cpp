// Product search and menu synchronisation over a menu of 50 categories of 100 products (5,000 in
// all): building the search index, the latency of each keystroke while a name is typed (p95
// reported), and a full synchronisation that fetches all 50 cached categories again from the
// fake back office on loopback.
#include "await.h"
#include "cache/cached_menu_service.h"
#include "cache/menu_cache_service.h"
#include "cache/menu_cache_store.h"
#include "cache/menu_sync_service.h"
#include "core_bench_main.h"
#include "fake_back_office.h"
#include "menu_documents.h"
#include "server/http_client.h"
#include "server/http_service.h"
#include "server/json/json_write.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

using namespace bench_menu;

// The whole menu in a cache file of its own, and a search over it.
struct SearchedMenu
{
    static std::shared_ptr<MenuCacheService> filledCache(const QTemporaryDir &dir)
    {
        auto cache = std::make_shared<MenuCacheService>(
            std::make_shared<MenuCacheStore>(QDir(dir.path()).filePath("menu.sqlite")));
        fillMenu(*cache);
        return cache;
    }

    QTemporaryDir dir;
    std::shared_ptr<MenuCacheService> cache = filledCache(dir);
    SearchService search { cache };
};

void BM_BuildSearchIndex(benchmark::State &state)
{
    SearchedMenu menu;
    for (auto _ : state) {
        testing_support::awaitTask(menu.search.buildSearchIndex(), 60s);
    }
    if (menu.search.entries().size() != kCategories * kPerCategory) {
        state.SkipWithError("the index lost products");
    }
}
BENCHMARK(BM_BuildSearchIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each prefix of the typed text is one search, as the header asks while the operator types.
void BM_SearchWhileTyping(benchmark::State &state)
{
    SearchedMenu menu;
    testing_support::awaitTask(menu.search.buildSearchIndex());
    const QString typed = QString::fromLatin1(state.range(0) == 0 ? "product 4321" : "4321");
    std::vector<double> micros;
    for (auto _ : state) {
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            const auto start = std::chrono::steady_clock::now();
            const auto found
                = testing_support::awaitTask(menu.search.searchProductsOnly(typed.left(n)));
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count());
            benchmark::DoNotOptimize(found);
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p95_keystroke_us"] = micros.at(std::size_t(double(micros.size()) * 0.95));
    state.counters["median_keystroke_us"] = micros.at(micros.size() / 2);
}
BENCHMARK(BM_SearchWhileTyping)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first keystroke after the menu changed: the search reads the menu again before answering.
// Each write stores one category of 100 products again: unchanged (0), as a full sync mostly
// does, or with a new description for each of its products (1).
void BM_FirstSearchAfterAMenuWrite(benchmark::State &state)
{
    SearchedMenu menu;
    testing_support::awaitTask(menu.search.buildSearchIndex());
    testing_support::awaitTask(menu.search.searchProductsOnly(QStringLiteral("p")));
    const std::string description
        = state.range(0) == 0 ? "Made fresh every day" : "Baked this morning";
    const QByteArray changed[]
        = { categoryDocument(kCategories, description), categoryDocument(kCategories) };
    std::size_t turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testing_support::awaitTask(
            menu.cache->cacheProducts(changed[turn++ % 2], QString::number(kCategories)));
        state.ResumeTiming();
        const auto found
            = testing_support::awaitTask(menu.search.searchProductsOnly(QStringLiteral("p")));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FirstSearchAfterAMenuWrite)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FullSyncOf50Categories(benchmark::State &state)
{
    QTemporaryDir dir;
    testing_support::FakeBackOffice backOffice;
    backOffice.on("GET", "/api/v3/menu_changes",
        testing_support::FakeResponse::json(R"({"data":{"version":9,"full":true}})"));
    backOffice.on("GET", "/api/v3/categories", testing_support::FakeResponse::json(categoryList()));
    for (int c = 1; c <= kCategories; ++c) {
        backOffice.on("GET", QStringLiteral("/api/v3/categories/%1").arg(c),
            testing_support::FakeResponse::json(categoryDocument(c)));
    }
    auto client = std::make_shared<HttpClient>();
    auto http = std::make_shared<HttpService>(client, backOffice.baseUrl().toString(),
        [](std::exception_ptr, QVariantMap, QStringList) {});
    auto menu = std::make_shared<CachedMenuService>(http);
    menu->cacheService()->useStore(
        std::make_shared<MenuCacheStore>(QDir(dir.path()).filePath("menu.sqlite")));
    testing_support::awaitTask(menu->initialize());
    fillMenu(*menu->cacheService());
    int applied = 0;
    MenuSyncService sync(
        http, [] { return true; }, menu, [&applied] { ++applied; },
        [] { return std::optional<QString>(); });
    BroadcastStream<std::optional<int>> changes;
    testing_support::awaitTask(sync.start(changes), 60s);
    for (auto _ : state) {
        testing_support::awaitTask(sync.check(), 60s);
    }
    if (applied != int(state.iterations()) + 1) {
        state.SkipWithError("a sync did not apply");
    }
    sync.stop();
}
BENCHMARK(BM_FullSyncOf50Categories)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench_support::runCoreBenchmarks(argc, argv, "pos.*.info=false\npos.*.debug=false");
}
