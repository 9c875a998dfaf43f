#pragma once

// Answers of the back office, and the names the cart and deal service tests share.

#include "service_call_case.h"

namespace cart_test {

using http_test::dropResult;
using http_test::HttpFixture;
using testing_support::awaitTask;
using testing_support::FakeResponse;

// A collection cart holding one line.
constexpr const char *kCartAnswer = R"({"data":{"id":"42","type":"order","attributes":{
    "order_type_code":"collection","created_at":"2024-05-01T10:00:00Z","total":"20.00"},
  "relationships":{"cart_items":{"data":[{"type":"cart_item","id":"ci1"}]}}},
 "included":[{"id":"ci1","type":"cart_item",
   "attributes":{"name":"Pepperoni","quantity":2,"price_total":"20.00"},
   "relationships":{"deal":{"data":null},"order_products":{"data":[]}}}]})";

} // namespace cart_test
