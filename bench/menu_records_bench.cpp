// Reading menu answers: a category page of ~500 products with tags and variants, and the deal
// lines of a 20-line deal whose lines share ~30 products.
#include "server/dto/deal_line.h"
#include "server/dto/product.h"
#include "server/json/json_write.h"
#include "server/json/server_document.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string text(int n)
{
    return std::to_string(n);
}

// Gives the product's own fields and bare references to its category, tags and attributes. The
// referenced records must be added to "included" by the two helpers below, called with the same
// tagPool and attributeCount, or the references would point at nothing.
Json productResource(int n, int tagCount, int tagPool, int attributeCount)
{
    Json tags = Json::array();
    for (int t = 0; t < tagCount; ++t) {
        // Tags are taken in a circle from the pool: with a pool of 24, product 23 gets t23, t0 and
        // t1. They are distinct as long as tagCount is not above tagPool.
        tags.push_back({ { "type", "tag" }, { "id", "t" + text((n + t) % tagPool) } });
    }
    Json attributes = Json::array();
    for (int a = 0; a < attributeCount; ++a) {
        // Each product owns a block of attributeCount ids: with 3 each, product 2 gets pa6, pa7
        // and pa8.
        attributes.push_back(
            { { "type", "product_attribute" }, { "id", "pa" + text(n * attributeCount + a) } });
    }
    return {
        { "id", text(n) },
        { "type", "product" },
        { "attributes",
            { { "id", n }, { "name", "Product " + text(n) }, { "bg_btn_colour", "#ff5722" },
                { "fr_btn_colour", "#ffffff" },
                { "description", "A tasty thing with a longer description than most" },
                { "price", "9.50" },
                { "prod_type", attributeCount ? "product_w_attrs" : "regular_product" },
                { "option_values", true },
                { "image",
                    { { "url", "https://img.example/p" + text(n) + ".png" },
                        { "thumb", { { "url", "https://img.example/p" + text(n) + "_t.png" } } },
                        { "large", nullptr } } },
                { "feature_rank", n % 7 }, { "is_new", n % 3 == 0 },
                { "new_until", "2025-03-09T23:30:00Z" }, { "snoozed", false },
                { "snoozed_until", nullptr } } },
        { "relationships",
            { { "category", { { "data", { { "type", "category" }, { "id", "c1" } } } } },
                { "product_attributes", { { "data", attributes } } },
                { "tags", { { "data", tags } } } } },
    };
}

// Adds the one category that all products refer to, and every tag from t0 up to the pool size,
// which covers each possible remainder.
void addTagsAndCategory(Json &included, int tagPool)
{
    included.push_back({ { "id", "c1" }, { "type", "category" },
        { "attributes", { { "name", "Pizzas" }, { "friendly_id", "pizzas" } } } });
    for (int t = 0; t < tagPool; ++t) {
        included.push_back({ { "id", "t" + text(t) }, { "type", "tag" },
            { "attributes", { { "name", "Tag " + text(t) }, { "allergen", t % 4 == 0 } } } });
    }
}

// Must use the same id formula as productResource. Each attribute also refers back to its product,
// so the references run both ways.
void addAttributes(Json &included, int product, int attributeCount)
{
    for (int a = 0; a < attributeCount; ++a) {
        included.push_back(
            { { "id", "pa" + text(product * attributeCount + a) }, { "type", "product_attribute" },
                { "attributes",
                    { { "name", "Size " + text(a) }, { "ignore_split", false },
                        { "price", "1" + text(a) + ".00" }, { "option_values", a % 2 == 0 },
                        { "snoozed", false } } },
                { "relationships",
                    { { "product",
                        { { "data", { { "type", "product" }, { "id", text(product) } } } } } } } });
    }
}

// For 500 products "included" holds 1 category, 24 tags and 1,500 attributes, 1,525 records in
// all.
QByteArray categoryAnswer(int products)
{
    constexpr int tagPool = 24;
    Json data = Json::array();
    Json included = Json::array();
    addTagsAndCategory(included, tagPool);
    for (int n = 0; n < products; ++n) {
        data.push_back(productResource(n, 3, tagPool, 3));
        addAttributes(included, n, 3);
    }
    return dumpJson(Json { { "data", data }, { "included", included } });
}

// A product is reached in three steps: the deal refers to its lines, a line to its entries, and an
// entry names the product by a numeric product_id instead of a reference.
QByteArray dealAnswer(int lines, int products, int productsPerLine)
{
    constexpr int tagPool = 8;
    Json refs = Json::array();
    Json included = Json::array();
    addTagsAndCategory(included, tagPool);
    int entry = 0;
    for (int l = 0; l < lines; ++l) {
        refs.push_back({ { "type", "deal_line" }, { "id", "dl" + text(l) } });
        Json entries = Json::array();
        for (int k = 0; k < productsPerLine; ++k, ++entry) {
            entries.push_back({ { "type", "deal_lines_product" }, { "id", "dlp" + text(entry) } });
            // Lines overlap and some repeat a product, as real deals do.
            const int product = (l * 3 + k) % products;
            included.push_back({ { "id", "dlp" + text(entry) }, { "type", "deal_lines_product" },
                { "attributes", { { "product_id", product } } } });
        }
        included.push_back({ { "id", "dl" + text(l) }, { "type", "deal_line" },
            { "attributes", { { "name", "Line " + text(l) }, { "pricing_type", "fixed" } } },
            { "relationships", { { "deal_lines_products", { { "data", entries } } } } } });
    }
    // Each product is added once, however many lines offer it. At 10 per line "included" has 319
    // records: 9 tags and category, 200 entries, 20 lines, 30 products and 60 attributes.
    for (int n = 0; n < products; ++n) {
        included.push_back(productResource(n, 2, tagPool, 2));
        addAttributes(included, n, 2);
    }
    // Here "data" is a single object, not an array as in the category answer.
    Json deal = { { "id", "d1" }, { "type", "deal" },
        { "attributes", { { "name", "Deal" }, { "description", "Big deal" } } },
        { "relationships", { { "deal_lines", { { "data", refs } } } } } };
    return dumpJson(Json { { "data", deal }, { "included", included } });
}

// Parsing the bytes is part of each round, together with turning every resource into a Product.
void BM_ReadCategoryAnswer(benchmark::State &state)
{
    const QByteArray body = categoryAnswer(int(state.range(0)));
    for (auto _ : state) {
        const ServerDocument doc = ServerDocument::parse(body);
        QList<Product> products;
        const QList<Resource> resources = doc.resources();
        // The final size is known, so reserving avoids growing the list while it is filled.
        products.reserve(resources.size());
        for (const Resource &r : resources) {
            products.append(Product::fromJson(r, doc.included()));
        }
        benchmark::DoNotOptimize(products);
    }
    // Gives a throughput in bytes per second, which allows comparing bodies of different sizes.
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
    state.counters["body_kb"] = double(body.size()) / 1024;
}
BENCHMARK(BM_ReadCategoryAnswer)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_ReadDealLines(benchmark::State &state)
{
    // The argument is the number of entries per line; the 20 lines and 30 products stay fixed.
    const QByteArray body = dealAnswer(20, 30, int(state.range(0)));
    for (auto _ : state) {
        const ServerDocument doc = ServerDocument::parse(body);
        QList<DealLine> lines;
        // These references carry only a type and an id, so each line's name, pricing and products
        // have to be found in the included records.
        for (const JsonValue ref : doc.data()["relationships"]["deal_lines"]["data"].elements()) {
            lines.append(DealLine::fromJson(ref, doc.included()));
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
    state.counters["body_kb"] = double(body.size()) / 1024;
}
// Each line offers 10 or 30 of the deal's 30 products.
BENCHMARK(BM_ReadDealLines)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
