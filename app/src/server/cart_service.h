#pragma once

#include <memory>

class HttpService;

// Carts on the back office.
class CartService
{
public:
    explicit CartService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~CartService() = default;

protected:
    std::shared_ptr<HttpService> m_http;
};
