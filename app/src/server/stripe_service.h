#pragma once

#include <memory>

class HttpService;

// Card payments through the Stripe routes of the back office.
class StripeService
{
public:
    explicit StripeService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~StripeService() = default;

protected:
    std::shared_ptr<HttpService> m_http;
};
