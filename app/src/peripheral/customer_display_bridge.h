#pragma once

#include <QCoroTask>

// The link to a second, customer-facing window; one per process.
class CustomerDisplayBridge
{
public:
    virtual ~CustomerDisplayBridge() = default;
    virtual QCoro::Task<bool> isSupported() = 0;
};

// No second window is driven on this platform.
class PresentationCustomerDisplayBridge final : public CustomerDisplayBridge
{
public:
    QCoro::Task<bool> isSupported() override { co_return false; }
};
