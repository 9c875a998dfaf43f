#include "cache/cached_menu_service.h"

#include "cache/shared_read.h"
#include "server/http_service.h"
#include "server/json/json_write.h"
#include "server/service_reading.h"
#include "server/upsell_reading.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

namespace {

using service_reading::readDocumentOffThread;

// The records of a menu list (stored, or fetched as bytes), read on the reading thread. A
// document whose "data" is not a list is not a menu list: it fails here, before it is stored.
template<class Source, class ReadOne>
auto readMenuList(Source source, QString what, ReadOne readOne)
{
    auto read = [readOne](const ServerDocument &document, const auto &skip) {
        return readResourceList(document, readOne, skip);
    };
    return readDocumentOffThread(std::move(source), std::move(what), std::move(read));
}

template<class Source> QCoro::Task<QList<Category>> readCategories(Source source)
{
    auto readOne
        = [](const Resource &resource, const Included &) { return Category::fromJson(resource); };
    return readMenuList(std::move(source), QStringLiteral("category"), readOne);
}

template<class Source> QCoro::Task<QList<Product>> readProducts(Source source)
{
    return readMenuList(std::move(source), QStringLiteral("product"), &Product::fromJson);
}

template<class Source> QCoro::Task<QList<Side>> readSides(Source source)
{
    auto read = [](const ServerDocument &document, const auto &skip) {
        QStringList offers = upsell_reading::offerProblems(document);
        return std::pair(std::move(offers), readResourceList(document, &Side::fromJson, skip));
    };
    auto [offers, sides]
        = co_await readDocumentOffThread(std::move(source), QStringLiteral("side"), read);
    upsell_reading::logOffers(offers);
    co_return sides;
}

QString optionKey(bool isAttribute, const QString &itemId)
{
    return (isAttribute ? QStringLiteral("pa_") : QStringLiteral("p_")) + itemId;
}

// The stored form of the category list: one resource per category, in order.
QByteArray categoryListDocument(const QList<Category> &categories)
{
    Json data = Json::array();
    for (const Category &category : categories) {
        data.push_back(Json { { "id", category.id.toStdString() }, { "type", "category" },
            { "attributes", category.toInlineJson() } });
    }
    return dumpJson(Json { { "data", std::move(data) } });
}

} // namespace

CachedMenuService::CachedMenuService(
    std::shared_ptr<HttpService> http, std::shared_ptr<Timers> timers)
    : MenuService(http)
    , m_api(http)
    , m_cache(std::make_shared<MenuCacheService>())
    , m_search(std::make_shared<SearchService>(m_cache))
    , m_timers(std::move(timers))
{
    // Every menu read of the running terminal includes snoozed items.
    setIncludeSnoozed(true);
    m_api.setIncludeSnoozed(true);
}

CachedMenuService::~CachedMenuService() = default;

QCoro::Task<void> CachedMenuService::initialize()
{
    co_await m_cache->initialize();
    co_await m_search->initialize();
}

// A burst of writes (a sync storing many categories) leads to one build after the last of them:
// each write drops the pending wait and starts a new one.
void CachedMenuService::scheduleSearchIndexRebuild()
{
    m_rebuildWait = m_timers->after(searchRebuildDelay, [this] {
        m_rebuildWait.reset();
        auto running = rebuildSearchIndex();
        Q_UNUSED(running); // a dropped task runs on and frees itself at its end
    });
}

namespace {

// Holds both services until the build ends: the menu service may be dropped (a new terminal, the
// end of the program) while the index is read on the reading thread.
QCoro::Task<void> rebuildSearchIndexOf(
    std::shared_ptr<MenuCacheService> cache, std::shared_ptr<SearchService> search)
{
    if (!cache->isInitialized()) {
        co_return; // the menu was never opened: nothing to index
    }
    try {
        co_await search->buildSearchIndex();
    } catch (...) {
        // The next menu write schedules another build.
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
    }
}

} // namespace

QCoro::Task<void> CachedMenuService::rebuildSearchIndex()
{
    return rebuildSearchIndexOf(m_cache, m_search);
}

// --- Categories --------------------------------------------------------------------------------

QCoro::Task<QList<Category>> CachedMenuService::getCategories()
{
    try {
        const bool cached = co_await m_cache->areCategoriesCached();
        if (cached) {
            auto stored = co_await m_cache->getCategories();
            co_return co_await readCategories(std::move(stored));
        }
        const QByteArray bytes = co_await sharedCategories();
        co_return co_await readCategories(bytes);
    } catch (...) {
        qCWarning(lcMenuCache) << "Categories from the cache failed; asking the server:"
                               << service_reading::skippedReason(std::current_exception());
    }
    co_return co_await m_api.getCategories();
}

QCoro::Task<QByteArray> CachedMenuService::sharedCategories(bool fresh)
{
    if (m_categoriesRequest && !fresh) {
        co_return co_await SharedRead::wait(m_categoriesRequest);
    }
    const auto read = std::make_shared<SharedRead>();
    m_categoriesRequest = read;
    try {
        QByteArray bytes = co_await fetchAndCacheCategories();
        if (m_categoriesRequest == read) {
            m_categoriesRequest.reset();
        }
        read->finish(bytes);
        co_return bytes;
    } catch (...) {
        if (m_categoriesRequest == read) {
            m_categoriesRequest.reset();
        }
        read->fail(std::current_exception());
        throw;
    }
}

QCoro::Task<QByteArray> CachedMenuService::fetchAndCacheCategories()
{
    const std::optional<QString> askedFor = m_cache->brandId();
    const ApiAnswer answer = co_await m_http->get(withSnoozed(ApiPath("categories")));
    const QList<Category> categories = co_await readCategories(answer.body());
    // An answer for a brand that is no longer selected is not filed under the new one.
    if (m_cache->brandId() == askedFor) {
        co_await storeCategories(categories);
    }
    co_return answer.body();
}

QCoro::Task<void> CachedMenuService::storeCategories(QList<Category> categories)
{
    co_await m_cache->cacheCategories(categoryListDocument(categories));
    scheduleSearchIndexRebuild();
}

// --- Products of a category --------------------------------------------------------------------

QCoro::Task<QList<Product>> CachedMenuService::getProductsOrCategories(QString categoryId)
{
    try {
        const bool cached = co_await m_cache->areProductsCached(categoryId);
        if (cached) {
            std::optional<ServerDocument> stored
                = co_await m_cache->getCompleteApiResponse(categoryId);
            if (stored) {
                co_return co_await readProducts(std::move(*stored));
            }
            // Records kept without their document: read again and store in the current form.
            co_return co_await readProducts(co_await fetchAndCacheProducts(categoryId));
        }
        const QByteArray bytes = co_await sharedProducts(categoryId);
        co_return co_await readProducts(bytes);
    } catch (...) {
        qCWarning(lcMenuCache) << "Category" << categoryId
                               << "from the cache failed; asking the server:"
                               << service_reading::skippedReason(std::current_exception());
    }
    co_return co_await m_api.getProductsOrCategories(categoryId);
}

QCoro::Task<QByteArray> CachedMenuService::sharedProducts(QString categoryId)
{
    if (const auto running = m_productRequests.value(categoryId)) {
        co_return co_await SharedRead::wait(running);
    }
    const auto read = std::make_shared<SharedRead>();
    m_productRequests.insert(categoryId, read);
    try {
        QByteArray bytes = co_await fetchAndCacheProducts(categoryId);
        if (m_productRequests.value(categoryId) == read) {
            m_productRequests.remove(categoryId);
        }
        read->finish(bytes);
        co_return bytes;
    } catch (...) {
        if (m_productRequests.value(categoryId) == read) {
            m_productRequests.remove(categoryId);
        }
        read->fail(std::current_exception());
        throw;
    }
}

QCoro::Task<QByteArray> CachedMenuService::fetchAndCacheProducts(QString categoryId)
{
    const std::optional<QString> askedFor = m_cache->brandId();
    const ApiAnswer answer = co_await m_http->get(withSnoozed(categoryProductsPath(categoryId)));
    co_await readProducts(answer.body());
    if (m_cache->brandId() == askedFor) {
        const bool changed = co_await m_cache->cacheProducts(answer.body(), categoryId);
        if (changed) {
            scheduleSearchIndexRebuild();
        }
    }
    co_return answer.body();
}

QCoro::Task<void> CachedMenuService::storeCategoryResponse(QString categoryId, QByteArray document)
{
    if (m_cache->holdsProducts(categoryId, document)) {
        // The same document again: nothing to clear, and no search index to rebuild.
        co_await m_cache->cacheProducts(std::move(document), categoryId);
        co_return;
    }
    co_await m_cache->clearCategoryProducts(categoryId);
    co_await m_cache->cacheProducts(std::move(document), categoryId);
    scheduleSearchIndexRebuild();
}

QCoro::Task<void> CachedMenuService::forgetCategory(QString categoryId)
{
    co_await m_cache->clearCategoryProducts(categoryId);
    scheduleSearchIndexRebuild();
}

// --- Options -----------------------------------------------------------------------------------

QCoro::Task<QList<Side>> CachedMenuService::getProductOptions(bool isAttribute, QString itemId)
{
    const QString key = optionKey(isAttribute, itemId);
    try {
        const bool cached = co_await m_cache->areProductOptionsCached(key);
        if (cached) {
            std::optional<ServerDocument> stored
                = co_await m_cache->getProductOptionsApiResponse(key);
            if (stored) {
                co_return co_await readSides(std::move(*stored));
            }
        }
        const ApiAnswer answer
            = co_await m_http->get(withSnoozed(productOptionsPath(isAttribute, itemId)));
        const QList<Side> sides = co_await readSides(answer.body());
        co_await m_cache->cacheProductOptionsResponse(answer.body(), key);
        co_return sides;
    } catch (...) {
        qCWarning(lcMenuCache) << "Options" << key << "from the cache failed; asking the server:"
                               << service_reading::skippedReason(std::current_exception());
    }
    co_return co_await m_api.getProductOptions(isAttribute, itemId);
}

// --- Brand and refresh -------------------------------------------------------------------------

void CachedMenuService::switchBrand(std::optional<QString> brandId)
{
    m_cache->setBrandId(brandId);
    m_search->setBrandId(brandId);
    m_brandId = std::move(brandId);
    // The reads still on their way finish for their callers but are not shared any more.
    m_categoriesRequest.reset();
    m_productRequests.clear();
    if (!m_search->isInitialized()) {
        scheduleSearchIndexRebuild();
        return;
    }
    auto clearing = [](std::shared_ptr<SearchService> search) -> QCoro::Task<void> {
        try {
            co_await search->clearSearchIndex();
        } catch (...) {
            utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        }
    }(m_search);
    Q_UNUSED(clearing);
    scheduleSearchIndexRebuild();
}

QCoro::Task<void> CachedMenuService::reloadCache()
{
    co_await m_cache->clearCache();
    co_await m_search->clearSearchIndex();
    // The reload reads the categories from the server itself: a read already on its way when
    // staff asked for the reload holds the menu from before it, and when it fails, the reload
    // has failed.
    co_await sharedCategories(true);
}

QCoro::Task<void> CachedMenuService::refreshCache()
{
    try {
        co_await reloadCache();
    } catch (...) {
        qCWarning(lcMenuCache) << "Refreshing the menu cache failed:"
                               << service_reading::skippedReason(std::current_exception());
    }
}
