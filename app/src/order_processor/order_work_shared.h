#pragma once

// What the order engine's work files share: its gate for work that may outlive it, and plain
// questions about an order and a terminal's switches.
#include "order_processor.h"

#include "config/app_config.h"
#include "services/terminal_settings_safety.h"

#include <memory>
#include <optional>

namespace order_work {

inline bool on(const std::optional<bool> &setting)
{
    return setting.value_or(false);
}

inline bool hasStatus(const Order &order, OrderStatus status)
{
    return order.orderStatus && order.orderStatus->known() == status;
}

inline bool hasType(const Order &order, OrderType type)
{
    return order.orderType && order.orderType->known() == type;
}

} // namespace order_work

template<class Body> QCoro::Task<void> OrderProcessor::gatedWhileAlive(Body body)
{
    const std::weak_ptr<int> alive = m_alive;
    // The gate may hold the work past the engine's end: the body may touch the engine only once
    // it is known to be alive.
    auto guarded = [alive, body]() -> QCoro::Task<void> {
        if (alive.expired()) {
            co_return;
        }
        co_await body();
    };
    co_await m_config->settingsSafety().operation(guarded);
}
