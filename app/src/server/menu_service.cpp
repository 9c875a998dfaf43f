#include "server/menu_service.h"

#include "server/http_service.h"
#include "server/service_reading.h"
#include "server/upsell_reading.h"

namespace {

using service_reading::listDocument;
using service_reading::readLoggedList;

} // namespace

QString MenuService::withSnoozed(const QString &path) const
{
    if (!m_includeSnoozed) {
        return path;
    }
    return path
        + (path.contains(QLatin1Char('?')) ? QStringLiteral("&include_snoozed=1")
                                           : QStringLiteral("?include_snoozed=1"));
}

QString MenuService::categoryProductsPath(const QString &categoryId)
{
    return QStringLiteral("categories/") + service_reading::percentEncoded(categoryId)
        + QStringLiteral("?include=tags");
}

QString MenuService::productOptionsPath(bool isAttribute, const QString &itemId)
{
    return QStringLiteral("product_options/")
        + (isAttribute ? QStringLiteral("pa_") : QStringLiteral("p_"))
        + service_reading::percentEncoded(itemId);
}

QCoro::Task<QList<Category>> MenuService::getCategories()
{
    const ServerDocument document
        = listDocument(co_await m_http->get(withSnoozed(QStringLiteral("categories"))));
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
