/*
 * Puts the screen's current lines back into a discount answer whose lines are missing, empty or
 * all without products; one line with products keeps the answer's own lines.
 */
#include "shared/discounts/discount_answer.h"

#include <algorithm>

Order discount_answer::withCurrentLines(Order order, const std::optional<Order> &current)
{
    const bool answerHasProducts = order.cartItems
        && std::any_of(order.cartItems->cbegin(), order.cartItems->cend(),
            [](const CartItem &line) { return !line.orderProducts.isEmpty(); });
    const bool currentHasLines = current && current->cartItems && !current->cartItems->isEmpty();
    if (!answerHasProducts && currentHasLines) {
        order.cartItems = current->cartItems;
    }
    return order;
}
