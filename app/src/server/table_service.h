#pragma once

#include <memory>

class HttpService;

// Tables and table areas of the back office.
class TableService
{
public:
    explicit TableService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~TableService() = default;

protected:
    std::shared_ptr<HttpService> m_http;
};
