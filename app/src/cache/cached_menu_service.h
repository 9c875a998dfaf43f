#pragma once

#include "cache/menu_cache_service.h"
#include "cache/search_service.h"
#include "server/menu_service.h"

#include <QString>

#include <memory>
#include <optional>

// The cache-first menu service, served under MenuService.
class CachedMenuService : public MenuService
{
public:
    explicit CachedMenuService(std::shared_ptr<HttpService> http)
        : MenuService(http)
        , m_cache(std::make_shared<MenuCacheService>())
        , m_search(std::make_shared<SearchService>())
    {
        // Every menu read of the running terminal includes snoozed items.
        setIncludeSnoozed(true);
    }

    QCoro::Task<void> initialize()
    {
        co_await m_cache->initialize();
        m_search->initialize();
    }

    // The cache keeps each brand's menu apart; switching shows the new brand's entries.
    void switchBrand(QString brandId)
    {
        m_cache->setBrandId(brandId);
        m_brandId = std::move(brandId);
    }
    const std::optional<QString> &brandId() const { return m_brandId; }

    const std::shared_ptr<MenuCacheService> &cacheService() const { return m_cache; }

private:
    std::shared_ptr<MenuCacheService> m_cache;
    std::shared_ptr<SearchService> m_search;
    std::optional<QString> m_brandId;
};
