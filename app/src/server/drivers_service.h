#pragma once

#include <memory>

class HttpService;

// Drivers and delivery groups of the back office.
class DriversService
{
public:
    explicit DriversService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~DriversService() = default;

protected:
    std::shared_ptr<HttpService> m_http;
};
