#pragma once

#include "pages/discounts/discount_services.h"
#include "server/dto/order.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class DiscountManualState;
class PosDialogRoute;
class PosManualDiscountView;
class QWidget;

// The manual discount dialog: a manager keys in an amount or a percentage off the order total.
// It closes with the order the server returns, or with nothing when cancelled.
class DiscountManual
{
public:
    // The view for the state: every change of the state redraws it; Cancel closes the route
    // without a value and a successful apply puts the order into `applied` and closes it.
    static PosManualDiscountView *build(DiscountManualState *state, PosDialogRoute *route,
        std::shared_ptr<std::optional<Order>> applied);

    // Opens the dialog over the context's window with a see-through barrier (it sits over the
    // discounts sheet). `onServerCopy` gets the server's copy of the order after a failed attempt.
    static QCoro::Task<std::optional<Order>> show(QWidget *context, DiscountServices services,
        Order order, std::function<void(Order)> onServerCopy = {});
};
