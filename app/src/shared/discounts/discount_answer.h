#pragma once

#include "server/dto/order.h"

#include <optional>

// A discount answer may carry its lines without their products: then the screen's current lines
// are kept. An answer whose lines carry products, or a screen without lines, is used as it is.
namespace discount_answer {
Order withCurrentLines(Order order, const std::optional<Order> &current);
} // namespace discount_answer
