#pragma once

// Answers of the back office for the cart and deal tests.

namespace cart_test {

// A collection cart holding one line.
constexpr const char *kCartAnswer = R"({"data":{"id":"42","type":"order","attributes":{
    "order_type_code":"collection","created_at":"2024-05-01T10:00:00Z","total":"20.00"},
  "relationships":{"cart_items":{"data":[{"type":"cart_item","id":"ci1"}]}}},
 "included":[{"id":"ci1","type":"cart_item",
   "attributes":{"name":"Pepperoni","quantity":2,"price_total":"20.00"},
   "relationships":{"deal":{"data":null},"order_products":{"data":[]}}}]})";

} // namespace cart_test
