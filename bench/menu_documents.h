/*
 * Generates category and product documents as JSON bytes and stores them through a cache service,
 * one call after another. The category numbers tie the parts together: the list, the product ids
 * and the cache keys are all derived from the same 1 to 50. The functions are inline so that
 * several sources can include the header.
 */
#pragma once
// A generated menu of 50 categories of 100 products (5,000 in all), as the back office sends it,
// and filling a menu cache with it.
#include "await.h"
#include "cache/menu_cache_service.h"
#include "server/json/json_write.h"

#include <QByteArray>

#include <string>

namespace bench_menu {

constexpr int kCategories = 50;
constexpr int kPerCategory = 100;

inline QByteArray categoryList()
{
    Json data = Json::array();
    for (int c = 1; c <= kCategories; ++c) {
        data.push_back(Json { { "id", std::to_string(c) }, { "type", "category" },
            { "attributes",
                Json { { "name", "Category " + std::to_string(c) },
                    { "friendly_id", "c" + std::to_string(c) } } } });
    }
    return dumpJson(Json { { "data", data } });
}

// The description is the only thing a caller can vary, so two documents of one category can differ
// in text while keeping the same ids.
inline QByteArray categoryDocument(
    int category, const std::string &description = "Made fresh every day")
{
    Json data = Json::array();
    for (int i = 0; i < kPerCategory; ++i) {
        // Ids stay unique while a category has at most 1,000 products: category 7, i = 42 gives
        // 7042.
        const int id = category * 1000 + i;
        data.push_back(Json { { "id", std::to_string(id) }, { "type", "product" },
            { "attributes",
                Json { { "id", id }, { "name", "Product " + std::to_string(id) },
                    { "description", description }, { "prod_type", "single" }, { "price", "4.50" },
                    { "option_values", false } } },
            { "relationships", Json { { "tags", Json { { "data", Json::array() } } } } } });
    }
    return dumpJson(Json { { "data", data } });
}

inline void fillMenu(MenuCacheService &cache)
{
    testing_support::awaitTask(cache.cacheCategories(categoryList()));
    // The key passed here is the same text as the category's "id" in the list.
    for (int c = 1; c <= kCategories; ++c) {
        testing_support::awaitTask(cache.cacheProducts(categoryDocument(c), QString::number(c)));
    }
}

} // namespace bench_menu
