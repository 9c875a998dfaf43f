#pragma once

// The cache-first menu services against the fake back office, over a store in a temporary
// folder.
#include "await.h"
#include "cache/cached_deal_service.h"
#include "cache/cached_menu_service.h"
#include "cache/menu_cache_store.h"
#include "hand_timers.h"
#include "http_fixture.h"
#include "server/json/json_write.h"

#include <QTemporaryDir>

namespace menu_reads {

using http_test::FakeResponse;
using testing_support::awaitTask;

inline Json categoryJson(const std::string &id, const std::string &name)
{
    return Json { { "id", id }, { "type", "category" },
        { "attributes", Json { { "name", name }, { "friendly_id", "f-" + id } } } };
}

inline Json productJson(const std::string &id, const std::string &name,
    const std::string &description = "", const std::string &prodType = "single")
{
    return Json { { "id", id }, { "type", "product" },
        { "attributes",
            Json { { "id", std::stoi(id) }, { "name", name }, { "description", description },
                { "prod_type", prodType }, { "price", "4.50" }, { "option_values", false } } },
        { "relationships", Json { { "tags", Json { { "data", Json::array() } } } } } };
}

inline QByteArray listBody(Json data)
{
    return dumpJson(Json { { "data", std::move(data) } });
}

// The ids of the products a search found, in order.
inline QStringList resultIds(const QList<ProductSearchResult> &results)
{
    QStringList out;
    for (const ProductSearchResult &r : results) {
        out.append(QString::fromStdString(r->at("id").get<std::string>()));
    }
    return out;
}

// A cached menu service over a store file of its own, its search rebuilds on hand-driven timers.
class CachedMenuTest : public http_test::HttpFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        menu = std::make_shared<CachedMenuService>(sharedHttp(), timers);
        menu->cacheService()->useStore(
            std::make_shared<MenuCacheStore>(dir.filePath(QStringLiteral("menu.sqlite"))));
    }

    QTemporaryDir dir;
    // The search rebuild's wait runs only when a test fires it.
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    std::shared_ptr<CachedMenuService> menu;
};

// The cached menu service, started.
class MenuReadsTest : public CachedMenuTest
{
protected:
    void SetUp() override
    {
        CachedMenuTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        awaitTask(menu->initialize());
    }

    // The requests to one path of the API.
    int getsTo(const QString &path) const
    {
        return int(server.requestsTo("GET", QStringLiteral("/api/v3/") + path).size());
    }
};

} // namespace menu_reads
