#pragma once

#include <memory>

class HttpService;

// Staff sign-in against the back office.
class AuthService
{
public:
    explicit AuthService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~AuthService() = default;

protected:
    std::shared_ptr<HttpService> m_http;
};
