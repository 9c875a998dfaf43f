#pragma once

#include "services/payment_lifecycle.h"
#include "utils/broadcast_stream.h"

#include <chrono>

// The link to the Viva payment app; one per process, unsupported on this platform.
class VivaAppBridge
{
public:
    VivaAppBridge() = default;

    bool isSupported() const { return false; }
    std::chrono::milliseconds delay() const { return std::chrono::milliseconds(1500); }
    BroadcastStream<const PaymentLifecycleEvent &> &paymentLifecycle() { return m_lifecycle; }

private:
    BroadcastStream<const PaymentLifecycleEvent &> m_lifecycle;
};
