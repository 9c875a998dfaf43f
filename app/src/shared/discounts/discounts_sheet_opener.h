#pragma once

#include "server/dto/order.h"

#include <QCoroTask>

#include <optional>

// The discounts sheet for a cart: answers the order the discounts left, or none when it was
// closed without one.
class DiscountsSheetOpener
{
public:
    virtual ~DiscountsSheetOpener() = default;
    virtual QCoro::Task<std::optional<Order>> open(Order cart) = 0;
};
