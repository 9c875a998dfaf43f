#pragma once

#include <memory>

class HttpService;

// Snoozed menu items (menu availability).
class MenuSnoozeService
{
public:
    explicit MenuSnoozeService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~MenuSnoozeService() = default;

    // Called after a new menu was applied to the menu cache.
    void menuApplied() { }

protected:
    std::shared_ptr<HttpService> m_http;
};
