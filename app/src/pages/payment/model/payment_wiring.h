#pragma once

#include "pages/payment/model/payment_state.h"

#include <memory>

class AppConfig;

namespace payment_wiring {

// What the payment model reads of the terminal, looked up on every use so that a changed
// setting counts at once: the currency symbol (the default one when unset), the registered
// terminal's "enable_logging" and "kick_cash_drawer", and the order services. The drawer pulse,
// the manager check, the message bar and the split-by-item store are the caller's to add.
// Payments are stored in `orderCache`, the program's order cache (none: one of their own over
// `orders`).
PaymentServices terminalServices(std::shared_ptr<AppConfig> config,
    std::shared_ptr<OrderService> orders, std::shared_ptr<CacheOrderService> orderCache);

} // namespace payment_wiring
