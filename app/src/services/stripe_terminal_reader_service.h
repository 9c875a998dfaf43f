#pragma once

#include <memory>

class HttpService;

// Server-driven (WisePOS) card readers.
class StripeTerminalReaderService
{
public:
    explicit StripeTerminalReaderService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~StripeTerminalReaderService() = default;

protected:
    std::shared_ptr<HttpService> m_http;
};
