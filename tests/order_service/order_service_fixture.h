/*
 * Holds the JSON answers, the service factory and the fixture that the order tests share. The
 * fixture clears the remembered store lists before and after a test, and the canned answers go to
 * the fake server.
 */
#pragma once

#include "server/order_service.h"

#include "service_call_case.h"

#include <QByteArray>

#include <string>

namespace order_service_test {

using http_test::dropResult;
using http_test::HttpFixture;
using testing_support::awaitTask;
using testing_support::FakeResponse;

// An order resource with only what every order must carry.
inline std::string orderResource(const std::string &id, int orderId)
{
    return R"({"id":")" + id + R"(","type":"order","attributes":{"order_id":)"
        + std::to_string(orderId) + R"(,"created_at":"2024-05-01T10:00:00Z"},"relationships":{}})";
}

// Wraps one resource as the data object, the shape a call for one order expects; list calls need
// an array instead.
inline std::string oneOrderAnswer(const std::string &id = "101", int orderId = 5001)
{
    return R"({"data":)" + orderResource(id, orderId) + "}";
}

// Three entries, of which the pairing test expects two to be read. The second writes its attribute
// id as a string, the others as numbers.
const char *const kTendersAnswer = R"({"data":[
    {"id":"1","type":"payment_method","attributes":{"id":1,"payment_name":"Cash","payment_type":"cash"}},
    {"id":"2","type":"payment_method","attributes":{"id":"2","payment_name":"Card","payment_type":"card"}},
    {"id":"3","type":"payment_method","attributes":{"id":3,"payment_name":"Card","payment_type":"card"}}]})";

const char *const kNoteValuesAnswer = R"({"data":[
    {"id":"1","type":"note_value","attributes":{"value":5}},
    {"id":"2","type":"note_value","attributes":{"value":10}}]})";

// The fixture's transport for an order service; tender and note-value lists start forgotten.
class OrderServiceFixture : public HttpFixture
{
protected:
    // The lists are dropped through a static call, not tied to one service object, so they could
    // otherwise carry over between tests.
    OrderServiceFixture() { OrderService::forgetStoreLists(); }
    ~OrderServiceFixture() override { OrderService::forgetStoreLists(); }

    OrderService makeService(OrderService::TerminalKey terminal = {})
    {
        return OrderService(sharedHttp(), nullptr, std::move(terminal));
    }
};

} // namespace order_service_test
