#pragma once

#include <memory>

class HttpService;

// Viva card terminals through the back office.
class VivaTerminalService
{
public:
    explicit VivaTerminalService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~VivaTerminalService() = default;

protected:
    std::shared_ptr<HttpService> m_http;
};
