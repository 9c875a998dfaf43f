#pragma once

#include <memory>

class HttpService;

// Customers of the back office.
class CustomerService
{
public:
    explicit CustomerService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~CustomerService() = default;

protected:
    std::shared_ptr<HttpService> m_http;
};
