#pragma once

#include "server/dto/company.h"

#include <QCoroTask>

#include <memory>

class HttpService;

// The company record of the back office: currency, branding, white label.
class CompanyService
{
public:
    explicit CompanyService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~CompanyService() = default;

    virtual QCoro::Task<Company> getCompany();

protected:
    std::shared_ptr<HttpService> m_http;
};
