#pragma once

#include "shared/components/order_details/model/order_details_inputs.h"
#include "shared/components/order_panel/order_details_footer.h"
#include "shared/components/order_panel/pos_order_panel_view.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <utility>

class DateTimePicker;

// What the panel's own flows use: the widget-free part, and the screen's own widgets.
struct OrderDetailsEnvironment : OrderDetailsSetup
{
    OrderDetailsEnvironment() = default;
    explicit OrderDetailsEnvironment(OrderDetailsSetup setup)
        : OrderDetailsSetup(std::move(setup))
    { }

    PosLayout layout { QSizeF(1280, 800) };
    // The widget the dialogs and sheets open over (the screen); flows do nothing once it is gone.
    QPointer<QWidget> context;
    std::shared_ptr<DateTimePicker> picker;
};

// The order panel's content for a cart being built (create mode) or a shown order (read-only
// mode): the mapped order, the context chips, and every action bound either to one of the panel's
// own flows (table picker, timing dialog, note dialogs, clear confirmation, sheets, edit order)
// or straight to the screen's callback. Keeps nothing between builds.
namespace order_details {

PosOrderPanelModel build(const OrderDetails &details, const OrderDetailsEnvironment &env);

// The status shown for an order in read-only mode.
std::optional<OrderStatus> shownStatus(const Order *order);
// No order, no current status, or a current status of cart.
bool isCart(const Order *order);
// The order has a next status; without one, only a cart can advance.
bool canAdvance(const Order *order);
// The primary button's caption in read-only mode.
QString readOnlyPrimaryLabel(const Order *order);

} // namespace order_details
