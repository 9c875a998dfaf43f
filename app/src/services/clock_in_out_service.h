#pragma once

#include <memory>

class HttpService;

// Staff clock-in and clock-out.
class ClockInOutService
{
public:
    explicit ClockInOutService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~ClockInOutService() = default;

protected:
    std::shared_ptr<HttpService> m_http;
};
