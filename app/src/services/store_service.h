#pragma once

#include <memory>

class HttpService;

// The store record of the back office.
class StoreService
{
public:
    explicit StoreService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~StoreService() = default;

protected:
    std::shared_ptr<HttpService> m_http;
};
