#pragma once

#include "server/json/json_write.h"

class Order;

namespace json_tests {

// Every field of an order and of everything it holds, nested records included, as a stable JSON
// tree: two reads give equal trees exactly when they give equal records.
Json dumpOrder(const Order &order);

} // namespace json_tests
