#pragma once

#include "server/dto/order.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

class HttpService;
class WebSocketService;

// Orders on the back office. Each instance has a socket client of its own.
class OrderService
{
public:
    OrderService(std::shared_ptr<HttpService> http, std::shared_ptr<WebSocketService> socket)
        : m_http(std::move(http))
        , m_socket(std::move(socket))
    { }

    QCoro::Task<Order> getOrder(QString orderId)
    {
        Q_UNUSED(orderId);
        throw std::runtime_error("Orders cannot be loaded yet.");
        co_return Order {};
    }

private:
    std::shared_ptr<HttpService> m_http;
    std::shared_ptr<WebSocketService> m_socket;
};
