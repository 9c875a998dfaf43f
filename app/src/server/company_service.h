#pragma once

#include <memory>

class HttpService;

// The company record of the back office.
class CompanyService
{
public:
    explicit CompanyService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~CompanyService() = default;

protected:
    std::shared_ptr<HttpService> m_http;
};
