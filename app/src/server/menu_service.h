#pragma once

#include "server/api_path.h"
#include "server/dto/category.h"
#include "server/dto/product.h"
#include "server/dto/side.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

class HttpService;

// The menu as the back office serves it: categories, the products of a category and the option
// groups (sides) of a product or of one of its attributes. The cache-first subclass overrides the
// three reads; the paths of every server read of the menu come from withSnoozed.
class MenuService
{
public:
    explicit MenuService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~MenuService() = default;

    virtual QCoro::Task<QList<Category>> getCategories();
    virtual QCoro::Task<QList<Product>> getProductsOrCategories(QString categoryId);
    // The sides of a product attribute (isAttribute) or of a product. Upsell offers the answer
    // may carry are not kept and never fail the call.
    virtual QCoro::Task<QList<Side>> getProductOptions(bool isAttribute, QString itemId);

    // Whether menu reads ask for snoozed (temporarily off sale) items too.
    bool includeSnoozed() const { return m_includeSnoozed; }
    void setIncludeSnoozed(bool include) { m_includeSnoozed = include; }

    // The path of a menu read: with "include_snoozed=1" added to its query when snoozed items are
    // asked for, unchanged otherwise.
    ApiPath withSnoozed(ApiPath path) const;

    // The relative paths (before withSnoozed) of the reads above.
    static ApiPath categoryProductsPath(const QString &categoryId);
    static ApiPath productOptionsPath(bool isAttribute, const QString &itemId);

protected:
    std::shared_ptr<HttpService> m_http;

private:
    bool m_includeSnoozed = false;
};
