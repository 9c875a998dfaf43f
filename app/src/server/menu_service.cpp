#include "server/menu_service.h"

#include "server/http_service.h"
#include "server/service_reading.h"
#include "server/upsell_reading.h"

namespace {

using service_reading::listDocument;
using service_reading::readLoggedList;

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
    const ServerDocument document
        = listDocument(co_await m_http->get(withSnoozed(ApiPath("categories"))));
    co_return readLoggedList(document, QStringLiteral("category"),
        [](const Resource &resource, const Included &) { return Category::fromJson(resource); });
}

QCoro::Task<QList<Product>> MenuService::getProductsOrCategories(QString categoryId)
{
    const ServerDocument document
        = listDocument(co_await m_http->get(withSnoozed(categoryProductsPath(categoryId))));
    co_return readLoggedList(document, QStringLiteral("product"), &Product::fromJson);
}

QCoro::Task<QList<Side>> MenuService::getProductOptions(bool isAttribute, QString itemId)
{
    const ServerDocument document
        = listDocument(co_await m_http->get(withSnoozed(productOptionsPath(isAttribute, itemId))));
    upsell_reading::checkOffers(document);
    co_return readLoggedList(document, QStringLiteral("side"), &Side::fromJson);
}
