// The root level of the order-taking screen's menu read from the offline menu: 40 categories and
// 30 deals through the cache-first menu and deal services, as every home tap and menu update
// loads it. Goal: under 16 ms (one frame). Nothing is asked of the server: the store holds both
// documents, and the services point at a closed loopback port.
#include "bench_task.h"
#include "cache/cached_deal_service.h"
#include "cache/cached_menu_service.h"
#include "cache/menu_cache_service.h"
#include "cache/menu_cache_store.h"
#include "core_bench_main.h"
#include "pages/create_order/state/model/menu_levels.h"
#include "server/http_client.h"
#include "server/http_service.h"
#include "server/json/json_write.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr int kCategories = 40;
constexpr int kDeals = 30;

// The ids run from 1 to 40, the range that the deals' category_id values point into.
QByteArray categoryList()
{
    Json data = Json::array();
    for (int c = 1; c <= kCategories; ++c) {
        data.push_back(Json { { "id", std::to_string(c) }, { "type", "category" },
            { "attributes",
                Json { { "name", "Category " + std::to_string(c) },
                    { "friendly_id", "c" + std::to_string(c) },
                    { "bg_btn_colour", "#336699" } } } });
    }
    return dumpJson(Json { { "data", data } });
}

QByteArray dealList()
{
    Json data = Json::array();
    for (int d = 1; d <= kDeals; ++d) {
        data.push_back(Json { { "id", std::to_string(d) }, { "type", "deal" },
            { "attributes",
                Json { { "name", "Deal " + std::to_string(d) },
                    { "description", "Two pizzas and a drink" }, { "code", "standard" },
                    { "category_id", (d % kCategories) + 1 } } } });
    }
    return dumpJson(Json { { "data", data } });
}

// Everything up to the loop is untimed preparation: store the categories and deals in a fresh
// file, then build the level reader over them. The loop repeats the same read, so later rounds
// also gain from whatever the services keep in memory.
void BM_RootLevelFromTheCache(benchmark::State &state)
{
    QTemporaryDir dir;
    // The error callback does nothing, so a failed request would show only through the check in
    // the loop.
    auto http = std::make_shared<HttpService>(std::make_shared<HttpClient>(),
        QStringLiteral("http://127.0.0.1:9"), [](std::exception_ptr, QVariantMap, QStringList) {});
    auto menu = std::make_shared<CachedMenuService>(http);
    // The store is set before initialize and before the first write, so that both documents go
    // into the temporary file.
    menu->cacheService()->useStore(
        std::make_shared<MenuCacheStore>(QDir(dir.path()).filePath("menu.sqlite")));
    // The then step makes the task end in a bool, which gives run a value to return, as the read
    // in the loop does.
    bench_support::run(menu->initialize().then([] { return true; }), 10s);
    bench_support::run(
        menu->cacheService()->cacheCategories(categoryList()).then([] { return true; }), 10s);
    bench_support::run(menu->cacheService()->cacheDeals(dealList(), QStringLiteral("all")).then([] {
        return true;
    }),
        10s);
    // Takes the menu's own cache service, so the deals are read from the same store they were just
    // written to.
    auto deals = std::make_shared<CachedDealService>(http, menu->cacheService());
    const MenuLevels levels(menu, deals);

    for (auto _ : state) {
        // An empty first argument asks for the root level rather than the children of an entry.
        const std::optional<MenuLevel> level
            = bench_support::run(levels.getChildItems(std::nullopt, {}, {}), 10s);
        // The empty level is tested first, because the other two conditions read through it. The
        // expected 41 items are the 40 categories and one further entry, while the 30 deals are
        // counted in a list of their own.
        if (!level || level->items.size() != kCategories + 1 || level->deals->size() != kDeals) {
            state.SkipWithError("the root level did not come from the cache");
            break;
        }
        // Taking the address of the items is enough to make the compiler keep the level that was
        // read.
        benchmark::DoNotOptimize(level->items.constData());
    }
}
BENCHMARK(BM_RootLevelFromTheCache)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The pattern covers the info and debug messages of all log categories whose names start with
// "pos.", not just those of the cache.
int main(int argc, char **argv)
{
    return bench_support::runCoreBenchmarks(argc, argv, "pos.*.info=false\npos.*.debug=false");
}
