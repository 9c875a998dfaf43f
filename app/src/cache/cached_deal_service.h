#pragma once

#include "cache/menu_cache_service.h"
#include "server/api_path.h"
#include "server/deal_service.h"

#include <QByteArray>
#include <QHash>

#include <memory>

class SharedRead;

// The cache-first deal service, served under DealService: the deal list (stored under the key
// "all") and each deal's lines come from the offline menu when stored, else from one server read
// shared by the callers of this instance, which is then stored. Anything failing on that path is
// answered by the plain server read. Every instance reads and writes the one menu cache.
class CachedDealService : public DealService
{
public:
    CachedDealService(std::shared_ptr<HttpService> http, std::shared_ptr<MenuCacheService> cache);
    ~CachedDealService() override;

    QCoro::Task<QList<Deal>> getDeals() override;
    QCoro::Task<QList<DealLine>> getDealLines(QString dealId) override;

    // "deals?order_type_code=<key>" for the order types "delivery" and "collection", else "deals".
    static ApiPath dealsUrl(const QString &dealKey);
    static ApiPath dealLinesUrl(const QString &dealId);

    const std::shared_ptr<MenuCacheService> &cacheService() const { return m_cache; }

private:
    QCoro::Task<QByteArray> sharedDeals();
    QCoro::Task<QByteArray> sharedDealLines(QString dealId);
    QCoro::Task<QByteArray> fetchAndCacheDeals();
    QCoro::Task<QByteArray> fetchAndCacheDealLines(QString dealId);

    DealService m_api;
    std::shared_ptr<MenuCacheService> m_cache;
    QHash<QString, std::shared_ptr<SharedRead>> m_dealRequests;
    QHash<QString, std::shared_ptr<SharedRead>> m_dealLineRequests;
};
