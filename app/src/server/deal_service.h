#pragma once

#include "server/dto/deal.h"

#include <QCoroTask>
#include <QList>

#include <memory>

class HttpService;

// Deals of the menu, read from the server.
class DealService
{
public:
    explicit DealService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~DealService() = default;

    virtual QCoro::Task<QList<Deal>> getDeals() { co_return {}; }

protected:
    std::shared_ptr<HttpService> m_http;
};
