/*
 * Answers deal and deal-line requests from the offline menu first and from the server second. When
 * nothing is stored, a caller starts or joins a shared read; its bytes are parsed once as a check,
 * stored, and then parsed again by each caller for its own list. An exception anywhere on that
 * path ends in a logged warning and a plain read through m_api, whose failure reaches the caller.
 * The two request maps hold only reads still running.
 */
#include "cache/cached_deal_service.h"

#include "cache/shared_read.h"
#include "server/http_service.h"
#include "server/json/server_document.h"
#include "server/service_reading.h"
#include "utils/log_categories.h"

namespace {

// Has three uses that must agree: the key of the running read, the key the list is stored under,
// and an argument that is no order type, so dealsUrl gives plain "deals".
const QString allDeals = QStringLiteral("all");

// Starts the read under `key` or joins the one already on its way.
template<class Fetch>
QCoro::Task<QByteArray> shareRead(
    QHash<QString, std::shared_ptr<SharedRead>> &requests, QString key, Fetch fetch)
{
    if (const auto running = requests.value(key)) {
        co_return co_await SharedRead::wait(running);
    }
    const auto read = std::make_shared<SharedRead>();
    // Registered before the first suspension below, so a caller arriving while the fetch is under
    // way finds it and sends no request of its own.
    requests.insert(key, read);
    try {
        QByteArray bytes = co_await fetch();
        // The entry goes before the joined callers are answered, so one that asks again does not
        // join a finished read. The comparison leaves a newer read under the same key alone.
        if (requests.value(key) == read) {
            requests.remove(key);
        }
        read->finish(bytes);
        co_return bytes;
    } catch (...) {
        if (requests.value(key) == read) {
            requests.remove(key);
        }
        // Joined callers get the failure through the read, the starter through the rethrow, so
        // each of them reaches its own fallback.
        read->fail(std::current_exception());
        throw;
    }
}

// The deals of a list document (stored bytes or a document already parsed), read on the reading
// thread; the deals it leaves out are logged back on the caller's thread.
template<class Source> QCoro::Task<QList<Deal>> readDealsOffThread(Source source)
{
    auto readList = [](const ServerDocument &document, service_reading::SkipElement &skip) {
        service_reading::requireList(document);
        return readResourceList(
            document,
            [](const Resource &resource, const Included &) { return Deal::fromJson(resource); },
            skip);
    };
    co_return co_await service_reading::readDocumentOffThread(
        std::move(source), QStringLiteral("deal"), std::move(readList));
}

} // namespace

// m_api is a separate plain DealService on the same connection, so the fallback calls cannot come
// back into the overrides here.
CachedDealService::CachedDealService(
    std::shared_ptr<HttpService> http, std::shared_ptr<MenuCacheService> cache)
    : DealService(http)
    , m_api(http)
    , m_cache(std::move(cache))
{ }

CachedDealService::~CachedDealService() = default;

ApiPath CachedDealService::dealsUrl(const QString &dealKey)
{
    if (dealKey == QLatin1String("delivery") || dealKey == QLatin1String("collection")) {
        return ApiPath("deals").withQuery("order_type_code", dealKey);
    }
    return ApiPath("deals");
}

ApiPath CachedDealService::dealLinesUrl(const QString &dealId)
{
    return ApiPath("deals", dealId, "products").withQuery("include_snoozed", "1");
}

QCoro::Task<QList<Deal>> CachedDealService::getDeals()
{
    try {
        const bool cached = co_await m_cache->areDealsCached();
        if (cached) {
            std::optional<ServerDocument> stored = co_await m_cache->getDealsApiResponse();
            if (stored) {
                auto read = readDealsOffThread(std::move(*stored));
                co_return co_await std::move(read);
            }
        }
        const QByteArray bytes = co_await sharedDeals();
        auto read = readDealsOffThread(bytes);
        co_return co_await std::move(read);
    } catch (...) {
        qCWarning(lcMenuCache) << "Deals from the cache failed; asking the server:"
                               << service_reading::skippedReason(std::current_exception());
    }
    // Stands after the handler because co_await is not allowed inside a catch block.
    co_return co_await m_api.getDeals();
}

QCoro::Task<QByteArray> CachedDealService::sharedDeals()
{
    auto fetch = [this] { return fetchAndCacheDeals(); };
    co_return co_await shareRead(m_dealRequests, allDeals, fetch);
}

QCoro::Task<QByteArray> CachedDealService::fetchAndCacheDeals()
{
    const std::optional<QString> askedFor = m_cache->brandId();
    const ApiAnswer answer = co_await m_http->get(dealsUrl(allDeals));
    auto check = readDealsOffThread(answer.body()); // a "data" that is not a list is not stored
    co_await std::move(check);
    // An answer for a brand that is no longer selected is not filed under the new one.
    if (m_cache->brandId() == askedFor) {
        // A failure to store also fails the shared read, so each waiting caller then makes its own
        // plain request.
        co_await m_cache->cacheDeals(answer.body(), allDeals);
    }
    co_return answer.body();
}

QCoro::Task<QList<DealLine>> CachedDealService::getDealLines(QString dealId)
{
    try {
        const bool cached = co_await m_cache->areDealLinesCached(dealId);
        if (cached) {
            std::optional<ServerDocument> stored
                = co_await m_cache->getDealLinesApiResponse(dealId);
            if (stored) {
                auto read = readDealLinesOffThread(std::move(*stored));
                co_return co_await std::move(read);
            }
        }
        const QByteArray bytes = co_await sharedDealLines(dealId);
        auto read = readDealLinesOffThread(bytes);
        co_return co_await std::move(read);
    } catch (...) {
        qCWarning(lcMenuCache) << "Deal lines" << dealId
                               << "from the cache failed; asking the server:"
                               << service_reading::skippedReason(std::current_exception());
    }
    co_return co_await m_api.getDealLines(dealId);
}

QCoro::Task<QByteArray> CachedDealService::sharedDealLines(QString dealId)
{
    // Lines are keyed by deal id in a map of their own: reads for different deals run side by
    // side, and only equal ids share one.
    auto fetch = [this, dealId] { return fetchAndCacheDealLines(dealId); };
    co_return co_await shareRead(m_dealLineRequests, dealId, fetch);
}

QCoro::Task<QByteArray> CachedDealService::fetchAndCacheDealLines(QString dealId)
{
    // Taken before the request is sent: if the brand changes during the awaits below, the callers
    // still get the answer but it is not stored.
    const std::optional<QString> askedFor = m_cache->brandId();
    const ApiAnswer answer = co_await m_http->get(dealLinesUrl(dealId));
    auto check = readDealLinesOffThread(answer.body());
    co_await std::move(check);
    if (m_cache->brandId() == askedFor) {
        co_await m_cache->cacheDealLines(answer.body(), dealId);
    }
    co_return answer.body();
}
