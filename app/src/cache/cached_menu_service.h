#pragma once

#include "cache/menu_cache_service.h"
#include "cache/search_service.h"
#include "server/menu_service.h"
#include "utils/timers.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class SharedRead;

// The cache-first menu service, served under MenuService: each read comes from the offline menu
// when it holds the server's document for it, else the server is asked once (callers asking at
// the same time share that request), the document is stored and the answer is read from it.
// Whatever fails on the cache path, the plain server read answers instead; the caller sees only
// that read's failure. It owns the store the rest of the terminal shares and the product search,
// and it is the entry for brand switches, full refreshes and the synchronisation's writes. Every
// write of the menu through it rebuilds the search index once the writes have paused.
class CachedMenuService : public MenuService
{
public:
    static constexpr std::chrono::milliseconds searchRebuildDelay { 500 };

    // `timers` runs the search rebuild's wait; tests drive it by hand.
    explicit CachedMenuService(
        std::shared_ptr<HttpService> http, std::shared_ptr<Timers> timers = Timers::eventLoop());
    ~CachedMenuService() override;

    QCoro::Task<void> initialize();

    QCoro::Task<QList<Category>> getCategories() override;
    QCoro::Task<QList<Product>> getProductsOrCategories(QString categoryId) override;
    // Option reads are not shared between callers.
    QCoro::Task<QList<Side>> getProductOptions(bool isAttribute, QString itemId) override;

    // The writes of the menu synchronisation.
    QCoro::Task<void> storeCategories(QList<Category> categories);
    QCoro::Task<void> storeCategoryResponse(QString categoryId, QByteArray document);
    QCoro::Task<void> forgetCategory(QString categoryId);

    // Shows the brand's entries from now on. Reads still on their way for the previous brand are
    // not shared with later callers, and their answers are not stored under the new brand.
    void switchBrand(std::optional<QString> brandId);
    const std::optional<QString> &brandId() const { return m_brandId; }

    // Empties the cache and the search index and reloads the category list; fails when any of it
    // failed (a category list that did not reload included).
    QCoro::Task<void> reloadCache();
    // As reloadCache, for callers that go on either way: a failure is only logged.
    QCoro::Task<void> refreshCache();

    const std::shared_ptr<MenuCacheService> &cacheService() const { return m_cache; }
    const std::shared_ptr<SearchService> &searchService() const { return m_search; }
    bool isSearchRebuildPending() const { return m_rebuildWait != nullptr; }

private:
    QCoro::Task<QByteArray> fetchAndCacheCategories();
    QCoro::Task<QByteArray> fetchAndCacheProducts(QString categoryId);
    // Starts or joins the shared read and gives its document's bytes. A fresh read never joins
    // one already on its way (it may hold the menu from before a reload); later callers join it.
    QCoro::Task<QByteArray> sharedCategories(bool fresh = false);
    QCoro::Task<QByteArray> sharedProducts(QString categoryId);
    void scheduleSearchIndexRebuild();
    QCoro::Task<void> rebuildSearchIndex();

    MenuService m_api;
    std::shared_ptr<MenuCacheService> m_cache;
    std::shared_ptr<SearchService> m_search;
    std::optional<QString> m_brandId;
    std::shared_ptr<Timers> m_timers;
    Timers::Handle m_rebuildWait; // none: no rebuild pending
    std::shared_ptr<SharedRead> m_categoriesRequest;
    QHash<QString, std::shared_ptr<SharedRead>> m_productRequests;
};
