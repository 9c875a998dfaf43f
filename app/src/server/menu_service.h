#pragma once

#include "server/dto/category.h"

#include <QCoroTask>
#include <QList>

#include <memory>

class HttpService;

// The menu read from the server.
class MenuService
{
public:
    explicit MenuService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~MenuService() = default;

    virtual QCoro::Task<QList<Category>> getCategories() { co_return {}; }
    virtual QCoro::Task<void> getProductsOrCategories(QString categoryId)
    {
        Q_UNUSED(categoryId);
        co_return;
    }

protected:
    std::shared_ptr<HttpService> m_http;
};
