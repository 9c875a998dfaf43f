#pragma once

#include "pages/create_order/state/model/repeat_order_plan.h"
#include "server/dto/enums/order_type.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class CartService;
class MenuService;

// The run was stopped because the screen no longer wants it (the till was reset, another cart
// was opened, the screen went away).
class RepeatOrderAbandonedError : public StateError
{
public:
    RepeatOrderAbandonedError();
};

// What one repeat run drives: the services, and the screen's two answers.
struct RepeatOrderRun
{
    std::shared_ptr<CartService> carts;
    std::shared_ptr<MenuService> menu;
    OrderType orderType = OrderType::takeAway;
    // Whether the screen still wants this repeat; asked before and after every server call.
    std::function<bool()> isCurrent;
    // Gives the cart made by the first add its customer, type, due time, source and table, and
    // answers the cart after that.
    std::function<QCoro::Task<Order>(Order)> attachContext;
};

// Adds the old order's repeatable lines to a new cart, one unit at a time, puts their notes back
// and gives the new cart its context right after the first add. Never throws: a failure that
// stops the run ends up in the result, with the line being processed; a failed context attach
// leaves the run going but the result not clean.
QCoro::Task<RepeatOrderResult> executeRepeatOrder(
    RepeatOrderRun run, std::optional<QList<CartItem>> lines);
