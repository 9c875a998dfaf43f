#pragma once

#include "cache/menu_cache_service.h"
#include "server/deal_service.h"

#include <memory>

// The cache-first deal service, served under DealService; every instance reads and writes the
// one menu cache.
class CachedDealService : public DealService
{
public:
    CachedDealService(std::shared_ptr<HttpService> http, std::shared_ptr<MenuCacheService> cache)
        : DealService(std::move(http))
        , m_cache(std::move(cache))
    { }

    const std::shared_ptr<MenuCacheService> &cacheService() const { return m_cache; }

private:
    std::shared_ptr<MenuCacheService> m_cache;
};
