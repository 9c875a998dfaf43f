// The offline menu store on a SQLite file: caching a 2,000-product category and reading it back
// (as its stored document and as rebuilt product records), and clearing one brand's category
// among five brands of 2,000 products each.
#include "cache/menu_cache_service.h"
#include "cache/menu_cache_store.h"
#include "core_bench_main.h"
#include "server/json/json_write.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

// Each benchmark checks or scales its result by this count. It must stay below 100,000, or the id
// ranges given to the five brands further down would overlap.
constexpr int kProducts = 2000;
constexpr int kBrands = 5;

// Products get the ids firstId to firstId + 1999. Each one refers to an attribute of its own and
// to one of 20 shared tags, and both are described in "included". With firstId 1, i = 21 gives
// product "22", attribute "a22" and tag "t1".
QByteArray categoryDocument(int firstId)
{
    Json data = Json::array();
    Json included = Json::array();
    for (int i = 0; i < kProducts; ++i) {
        const std::string id = std::to_string(firstId + i);
        data.push_back(Json { { "id", id }, { "type", "product" },
            { "attributes",
                Json { { "name", "Product " + id }, { "prod_type", "single" }, { "price", "4.50" },
                    { "description", "A product of the menu" }, { "option_values", i % 3 == 0 },
                    { "bg_btn_colour", "#112233" } } },
            { "relationships",
                Json { { "product_attributes",
                           Json { { "data",
                               Json::array({ Json {
                                   { "id", "a" + id }, { "type", "product_attribute" } } }) } } },
                    { "tags",
                        Json { { "data",
                            Json::array({ Json { { "id", "t" + std::to_string(i % 20) },
                                { "type", "tag" } } }) } } } } } });
        // Added in the same pass as its product, so that each "a" reference in the data has a
        // matching record.
        included.push_back(Json { { "id", "a" + id }, { "type", "product_attribute" },
            { "attributes", Json { { "name", "Large" }, { "price", 1.5 } } } });
    }
    // The bound must match the i % 20 used for the references above. Each tag is shared by 100 of
    // the 2,000 products.
    for (int t = 0; t < 20; ++t) {
        included.push_back(Json { { "id", "t" + std::to_string(t) }, { "type", "tag" },
            { "attributes", Json { { "name", "Tag" }, { "allergen", t % 2 == 0 } } } });
    }
    return dumpJson(Json { { "data", data }, { "included", included } });
}

// The store answers at once; the driver only hands a task's value over.
template<class T> T run(QCoro::Task<T> task)
{
    // An optional lets T be a type without a default constructor, since the value is only built
    // when the task yields it.
    std::optional<T> out;
    // The lambda captures nothing and takes the task and the target as parameters. Parameters are
    // kept in the coroutine frame, while captures would live in the lambda object. The reference
    // to out stays valid because waitFor blocks in this same scope.
    auto drive = [](QCoro::Task<T> t, std::optional<T> &o) -> QCoro::Task<void> {
        o.emplace(co_await std::move(t));
    };
    QCoro::waitFor(drive(std::move(task), out));
    return std::move(*out);
}

// For a Task<void> this plain overload is preferred to the template, whose std::optional<void>
// would not compile.
void run(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}

// Each round clears, stores and reads, so the reported time is the sum of all three. Clearing
// first makes every write start from an emptied category instead of replacing the products of the
// round before.
void BM_CacheAndReadCategory(benchmark::State &state)
{
    // Declared before the cache so that it is destroyed after it: the store goes first, then the
    // directory holding its file.
    QTemporaryDir dir;
    MenuCacheService cache(
        std::make_shared<MenuCacheStore>(QDir(dir.path()).filePath("menu.sqlite")));
    cache.setBrandId(QStringLiteral("1"));
    // Built once outside the loop, so that generating the JSON is not timed.
    const QByteArray document = categoryDocument(1);
    const QString category = QStringLiteral("c");
    for (auto _ : state) {
        run(cache.clearCategoryProducts(category));
        run(cache.cacheProducts(document, category));
        const ServerDocument stored = run(cache.getProductsForCategory(category));
        if (stored.resources().size() != kProducts) {
            state.SkipWithError("the stored document lost products");
            return;
        }
    }
    // kIsRate divides the total by the elapsed time: 10 rounds in 2 seconds would give 10 * 2000 /
    // 2 = 10,000 products per second.
    state.counters["products_per_second"]
        = benchmark::Counter(double(state.iterations()) * kProducts, benchmark::Counter::kIsRate);
}
// Wall-clock time also counts waiting, which the CPU time of the main thread would leave out.
BENCHMARK(BM_CacheAndReadCategory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadCategoryFromRecords(benchmark::State &state)
{
    QTemporaryDir dir;
    // Kept in a variable of its own because the benchmark also changes the store directly, behind
    // the service.
    auto store = std::make_shared<MenuCacheStore>(QDir(dir.path()).filePath("menu.sqlite"));
    MenuCacheService cache(store);
    cache.setBrandId(QStringLiteral("1"));
    const QString category = QStringLiteral("c");
    run(cache.cacheProducts(categoryDocument(1), category));
    // Without the stored document the products are rebuilt from their records.
    store->removeMeta(QStringLiteral("1"), QStringLiteral("api_response"), category);
    for (auto _ : state) {
        const ServerDocument rebuilt = run(cache.getProductsForCategory(category));
        if (rebuilt.resources().size() != kProducts) {
            state.SkipWithError("the records lost products");
            return;
        }
    }
    state.counters["products_per_second"]
        = benchmark::Counter(double(state.iterations()) * kProducts, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadCategoryFromRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// All five brands use the same category id, so only the brand id set on the service tells their
// products apart. The clear is timed with the other four brands' products still in the file.
void BM_ClearOneBrandAmongFive(benchmark::State &state)
{
    QTemporaryDir dir;
    MenuCacheService cache(
        std::make_shared<MenuCacheStore>(QDir(dir.path()).filePath("menu.sqlite")));
    const QString category = QStringLiteral("c");
    // Brand b starts at id b * 100000, so brand 3 holds 300000 to 301999 and no two brands share a
    // product id.
    for (int b = 1; b <= kBrands; ++b) {
        cache.setBrandId(QString::number(b));
        run(cache.cacheProducts(categoryDocument(b * 100000), category));
    }
    // The same document the loop stored for brand 3, so each refill restores the starting state.
    const QByteArray brandThree = categoryDocument(300000);
    cache.setBrandId(QStringLiteral("3"));
    for (auto _ : state) {
        run(cache.clearCategoryProducts(category));
        // The check and the refill are left out of the time. Without the refill, later rounds
        // would clear a category that is already empty.
        state.PauseTiming();
        if (run(cache.areProductsCached(category))) {
            state.SkipWithError("the brand's products stayed");
            return;
        }
        run(cache.cacheProducts(brandThree, category));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClearOneBrandAmongFive)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The two rules, one per line, switch off the debug and info messages of pos.menu-cache, so that
// logging does not add to the measured times.
int main(int argc, char **argv)
{
    return bench_support::runCoreBenchmarks(
        argc, argv, "pos.menu-cache.debug=false\npos.menu-cache.info=false");
}
