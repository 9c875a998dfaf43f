/*
 * Reads the menu over HTTP. Each read builds a path, passes it through withSnoozed so that the
 * snoozed setting of that moment applies, awaits the answer and hands it to a shared reader that
 * parses it away from the calling thread. The state used is the HTTP client and the snoozed flag;
 * changing the flag affects later reads, not one already sent.
 */
#include "server/menu_service.h"

#include "server/http_service.h"
#include "server/service_reading.h"
#include "server/upsell_reading.h"

namespace {

using service_reading::readDocumentOffThread;
using service_reading::readLoggedListOffThread;

} // namespace

ApiPath MenuService::withSnoozed(ApiPath path) const
{
    if (m_includeSnoozed) {
        path.withQuery("include_snoozed", "1");
    }
    return path;
}

ApiPath MenuService::categoryProductsPath(const QString &categoryId)
{
    return ApiPath("categories", categoryId).withQuery("include", "tags");
}

ApiPath MenuService::productOptionsPath(bool isAttribute, const QString &itemId)
{
    // The id is one segment with its kind's prefix ("p_12", "pa_12").
    return ApiPath(
        "product_options", (isAttribute ? QStringLiteral("pa_") : QStringLiteral("p_")) + itemId);
}

QCoro::Task<QList<Category>> MenuService::getCategories()
{
    ApiAnswer answer = co_await m_http->get(withSnoozed(ApiPath("categories")));
    auto readOne
        = [](const Resource &resource, const Included &) { return Category::fromJson(resource); };
    co_return co_await readLoggedListOffThread(
        std::move(answer), QStringLiteral("category"), std::move(readOne));
}

QCoro::Task<QList<Product>> MenuService::getProductsOrCategories(QString categoryId)
{
    ApiAnswer answer = co_await m_http->get(withSnoozed(categoryProductsPath(categoryId)));
    co_return co_await readLoggedListOffThread(
        std::move(answer), QStringLiteral("product"), &Product::fromJson);
}

QCoro::Task<QList<Side>> MenuService::getProductOptions(bool isAttribute, QString itemId)
{
    ApiAnswer answer = co_await m_http->get(withSnoozed(productOptionsPath(isAttribute, itemId)));
    // Two results come out of one document here, so the plain list reader does not fit: the lambda
    // checks that the document is a list, gathers the offer problems, then reads the sides.
    auto readSides = [](const ServerDocument &document, const auto &skip) {
        service_reading::requireList(document);
        QStringList offers = upsell_reading::offerProblems(document);
        return std::pair(std::move(offers), readResourceList(document, &Side::fromJson, skip));
    };
    auto [offers, sides] = co_await readDocumentOffThread(
        std::move(answer), QStringLiteral("side"), std::move(readSides));
    // The problems are only logged; the sides are returned whatever was found.
    upsell_reading::logOffers(offers);
    co_return sides;
}
