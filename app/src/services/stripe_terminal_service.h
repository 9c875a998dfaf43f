#pragma once

#include "services/payment_lifecycle.h"
#include "utils/broadcast_stream.h"

#include <memory>

class HttpService;
class StripeService;

// The on-device card-reader service; one per process.
class StripeTerminalService
{
public:
    StripeTerminalService(std::shared_ptr<HttpService> http, std::shared_ptr<StripeService> stripe)
        : m_http(std::move(http))
        , m_stripe(std::move(stripe))
    { }

    BroadcastStream<const PaymentLifecycleEvent &> &paymentLifecycle() { return m_lifecycle; }

private:
    std::shared_ptr<HttpService> m_http;
    std::shared_ptr<StripeService> m_stripe;
    BroadcastStream<const PaymentLifecycleEvent &> m_lifecycle;
};
